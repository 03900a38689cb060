/*
 * Keeps the overlay list and the watchers in function-local statics made on first use. add and
 * remove change the list and then call changed(), which runs the watchers' callbacks.
 */
#include "platform/ui/OverlayStack.h"

#include <algorithm>

namespace platform {

QList<QPointer<QWidget>> &OverlayStack::list()
{
    static QList<QPointer<QWidget>> overlays;
    return overlays;
}

QList<OverlayStack::Watcher> &OverlayStack::watchers()
{
    static QList<Watcher> all;
    return all;
}

void OverlayStack::add(QWidget *overlay)
{
    list().append(overlay);
    changed();
}

void OverlayStack::remove(QWidget *overlay)
{
    list().removeAll(QPointer<QWidget>(overlay));
    // Entries whose widgets have been destroyed are dropped too.
    list().removeAll(QPointer<QWidget>());
    changed();
}

void OverlayStack::changed()
{
    // A watcher may watch or unwatch from its call.
    const QList<Watcher> now = watchers();
    // Runs over a copy and calls a watcher only while its context lives and is still registered,
    // so one unwatched by an earlier callback is skipped.
    for (const Watcher &w : now)
        if (w.context && std::any_of(watchers().cbegin(), watchers().cend(),
                                     [&](const Watcher &still) { return still.context == w.context; }))
            w.onChange();
}

void OverlayStack::watch(QObject *context, std::function<void()> onChange)
{
    watchers().append({context, std::move(onChange)});
}

void OverlayStack::unwatch(QObject *context)
{
    // Watchers whose context has been destroyed go as well.
    watchers().removeIf([context](const Watcher &w) { return !w.context || w.context == context; });
}

} // namespace platform
