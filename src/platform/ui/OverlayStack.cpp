#include "platform/ui/OverlayStack.h"

namespace platform {

QList<QPointer<QWidget>> &OverlayStack::list()
{
    static QList<QPointer<QWidget>> overlays;
    return overlays;
}

void OverlayStack::add(QWidget *overlay)
{
    list().append(overlay);
}

void OverlayStack::remove(QWidget *overlay)
{
    list().removeAll(QPointer<QWidget>(overlay));
    list().removeAll(QPointer<QWidget>());
}

} // namespace platform
