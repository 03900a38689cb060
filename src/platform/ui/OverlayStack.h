#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform {

// The sheets, popovers and alerts that are up, oldest first, in one list. Main thread only. An entry is
// added when its overlay is made and leaves when it is removed or destroyed; each kind decides for itself
// which of its entries still count as open.
class OverlayStack {
public:
    static void add(QWidget *overlay);
    static void remove(QWidget *overlay);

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
};

} // namespace platform
