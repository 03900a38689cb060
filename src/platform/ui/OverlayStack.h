#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

// The sheets, popovers and alerts that are up, oldest first, in one list. Main thread only. An entry is
// added when its overlay is made and leaves when it is removed or destroyed; each kind decides for itself
// which of its entries still count as open, and calls changed() when one stops or starts counting.
class OverlayStack {
public:
    static void add(QWidget *overlay);
    static void remove(QWidget *overlay);
    // Tells the watchers, at once, that an overlay came up or went away.
    static void changed();
    // Calls `onChange` after every change until unwatch(context); a watcher that goes must unwatch first.
    static void watch(QObject *context, std::function<void()> onChange);
    static void unwatch(QObject *context);

    // The live entries of one kind, oldest first.
    template <class T> static QList<T *> entries()
    {
        QList<T *> out;
        for (const QPointer<QWidget> &w : list())
            if (auto *t = qobject_cast<T *>(w.data()))
                out.append(t);
        return out;
    }

private:
    static QList<QPointer<QWidget>> &list();
    struct Watcher {
        QPointer<QObject> context;
        std::function<void()> onChange;
    };
    static QList<Watcher> &watchers();
};

} // namespace platform
