#pragma once
#include "platform/ui/TableView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>

// Driving the user lists as a finger would.
namespace listtest {

// The rows' accessible names, top to bottom.
inline QStringList rowNames(platform::TableView *table)
{
    QStringList out;
    for (int i = 0; i < table->numberOfRows(); ++i)
        out << table->cellForRow(i)->accessibleName();
    return out;
}

inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag of the content upward by `distance` points, released.
inline void dragUp(platform::TableView *table, int distance)
{
    QWidget *vp = table->viewport();
    const QPoint start(vp->width() / 2, vp->height() - 20);
    sendMouse(vp, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(vp, QEvent::MouseMove, start - QPoint(0, distance * step / 4), Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, start - QPoint(0, distance), Qt::NoButton);
}

} // namespace listtest
