/*
 * Keeps observers in one vector in the order they were added, each with an id from a counter that
 * only grows, so post can find an entry again after its handlers change the vector. Entries whose
 * context object is gone are skipped, and removeObserver and post sweep them out.
 */
#include "platform/core/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject *context, const QString &name, Handler handler)
{
    // A null context is stored but never called: post skips it and the next sweep drops it.
    m_entries.push_back({m_nextId++, QPointer<QObject>(context), name, std::move(handler)});
}

void NotificationCenter::removeObserver(QObject *context, const QString &name)
{
    std::erase_if(m_entries, [&](const Entry &e) {
        return e.context.isNull() || (e.context == context && (name.isEmpty() || e.name == name));
    });
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    // Handlers may add or remove observers: call a snapshot of ids, re-checking each before the call.
    std::vector<quint64> ids;
    for (const Entry &e : m_entries)
        if (e.name == name && !e.context.isNull())
            ids.push_back(e.id);
    const Notification n{name, object};
    for (quint64 id : ids) {
        auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.end() || it->context.isNull())
            continue;
        // Copied first, because a handler that removes its own entry shifts the vector, and a call
        // through the iterator would then run a destroyed function.
        Handler h = it->handler;
        h(n);
    }
    std::erase_if(m_entries, [](const Entry &e) { return e.context.isNull(); });
}

int NotificationCenter::observerCount(const QString &name) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry &e) { return e.name == name && !e.context.isNull(); }));
}

} // namespace platform
