#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    QVariant object;
};

// Named notifications, delivered synchronously on the posting thread in the order observers were added.
// An observer is tied to a context object and disconnects itself when that object is destroyed.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    void addObserver(QObject *context, const QString &name, Handler handler);
    // Removes the context's observers of `name`, or all of its observers when `name` is empty.
    void removeObserver(QObject *context, const QString &name = {});
    void post(const QString &name, const QVariant &object = {});
    int observerCount(const QString &name) const;

private:
    struct Entry {
        quint64 id;
        QPointer<QObject> context;
        QString name;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    quint64 m_nextId = 1;
};

} // namespace platform
