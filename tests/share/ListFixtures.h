#pragma once
#include "platform/ui/TableView.h"

#include <QTest>

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>

// Driving the user lists as a finger would.
namespace listtest {

// Scrolls as little as a finger would to bring the row wholly into sight, so that it has a cell.
inline QWidget *showRow(platform::TableView *table, int row)
{
    const QRect r = table->rectForRow(row);
    table->ensureVisible(0, r.center().y(), 0, r.height() / 2 + 1);
    return table->cellForRow(row);
}

// The rows' accessible names, top to bottom, read as scrolling through the list shows them; the list is
// left where it was.
inline QStringList rowNames(platform::TableView *table)
{
    const int offset = table->contentOffsetY();
    QStringList out;
    for (int i = 0; i < table->numberOfRows(); ++i) {
        QWidget *cell = table->cellForRow(i) ? table->cellForRow(i) : showRow(table, i);
        out << (cell ? cell->accessibleName() : QString());
    }
    table->setContentOffsetY(offset);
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

// One wheel event over the list: `angle` in eighths of a degree (a notch is 120), `pixels` from a touchpad.
inline void wheel(platform::TableView *table, QPoint angle, QPoint pixels = {},
                  Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF at(100, 100);
    QWheelEvent e(at, table->viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                  false);
    QApplication::sendEvent(table->viewport(), &e);
}

// One notch of a mouse wheel turned down, left to come to rest (a drag of its own).
inline void slowNotchDown(platform::TableView *table)
{
    wheel(table, {0, -120});
    QTest::qWait(platform::TableView::kWheelRestMs * 2);
}

} // namespace listtest
