/*
 * Turns mouse input on the overlay into keyboard calls: a press, or a move with the left button
 * held, moves the popup to the pointer.
 */
#include "share/compose/EmotionMaskView.h"

#include "share/compose/EmotionInputView.h"

#include <QMouseEvent>

EmotionMaskView::EmotionMaskView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Emoticons"));
}

void EmotionMaskView::mousePressEvent(QMouseEvent *e)
{
    if (mParentView)
        mParentView->showPopupForPoint(e->position());
}

void EmotionMaskView::mouseMoveEvent(QMouseEvent *e)
{
    if (mParentView && (e->buttons() & Qt::LeftButton))
        mParentView->showPopupForPoint(e->position());
}

void EmotionMaskView::mouseReleaseEvent(QMouseEvent *)
{
    if (!mParentView)
        return;
    // The popup is hidden before btnTapped runs, and no call is made once the keyboard is gone.
    mParentView->hidePopup();
    mParentView->btnTapped();
}
