/*
 * Shows a list of choices as a child that covers the view's whole window: a dimmed layer with a
 * fixed-width panel of buttons over the view's centre. showInView builds the sheet, shows and
 * raises it, and opens it as a focus layer. Button clicks end in clickButton; outside clicks and
 * Esc end in cancel. Both set m_answered so later input is ignored, then close the sheet, which
 * deletes itself on close. An event filter on the window keeps the sheet the window's size.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/FocusLayers.h"
#include "platform/ui/Window.h"

#include "platform/ui/Label.h"
#include <QKeyEvent>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {
constexpr int kPanelWidth = 272;
} // namespace

ActionSheet::ActionSheet(QWidget *view, const QString &title, const QString &cancelButton,
                         const QString &destructiveButton, const QStringList &otherButtons,
                         std::function<void(int)> onClicked)
    : QWidget(view->window()), m_title(title), m_onClicked(std::move(onClicked))
{
    // Closing, from clickButton or cancel, also deletes the sheet, so the pointer showInView
    // returns is not to be kept past an answer.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty(Window::kOverlayProperty, false);
    setGeometry(parentWidget()->rect());
    setFocusPolicy(Qt::StrongFocus);
    // The sheet is a child of the window, not of the view, so watching the window's resizes lets
    // eventFilter keep it covering all of it.
    parentWidget()->installEventFilter(this);

    // With destructive "Delete", others {"Copy", "Share"} and cancel "Cancel", m_buttons is
    // [Delete, Copy, Share, Cancel], m_destructiveIndex is 0 and m_cancelIndex is 3; an empty
    // destructive or cancel title leaves its index at -1.
    if (!destructiveButton.isEmpty()) {
        m_destructiveIndex = int(m_buttons.size());
        m_buttons.append(destructiveButton);
    }
    m_buttons.append(otherButtons);
    if (!cancelButton.isEmpty()) {
        m_cancelIndex = int(m_buttons.size());
        m_buttons.append(cancelButton);
    }

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("actionSheetPanel"));
    m_panel->setStyleSheet(QStringLiteral(
        "#actionSheetPanel { background: rgb(40,42,46); border: 1px solid rgb(20,20,22); border-radius: "
        "10px; }"
        "QPushButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgb(250,250,250),"
        " stop:1 rgb(222,224,228)); border: 1px solid rgb(120,124,130); border-radius: 7px;"
        " color: rgb(30,30,30); font-weight: bold; font-size: 16px; min-height: 42px; }"
        "QPushButton:pressed { background: rgb(190,196,206); }"
        "QPushButton[destructive=\"true\"] { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        " stop:0 rgb(230,96,88), stop:1 rgb(196,52,44)); border-color: rgb(120,30,26); color: white; }"
        "QLabel { color: rgb(200,200,200); font-size: 13px; }"));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    if (!title.isEmpty()) {
        auto *label = new Label(title, m_panel);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i == m_cancelIndex)
            continue; // a click outside the panel is the cancel button
        auto *b = new QPushButton(m_buttons.at(i), m_panel);
        b->setAccessibleName(m_buttons.at(i));
        b->setProperty("destructive", i == m_destructiveIndex);
        b->setFocusPolicy(Qt::TabFocus);
        // Each button passes its index in m_buttons, which still counts the skipped cancel title.
        connect(b, &QPushButton::clicked, this, [this, i] { clickButton(i); });
        layout->addWidget(b);
    }
    m_panel->setFixedWidth(kPanelWidth);
    m_panel->adjustSize();
    // The panel is centred on the view's centre in window coordinates, then clamped inside the
    // window: in a 400-pixel-wide window a 272-pixel panel centred near x = 380 has its left edge
    // pulled back to 400 - 272 = 128.
    const QPoint centre = view->mapTo(parentWidget(), view->rect().center());
    QRect frame(QPoint(0, 0), m_panel->size());
    frame.moveCenter(centre);
    frame.moveLeft(qBound(0, frame.left(), qMax(0, width() - frame.width())));
    frame.moveTop(qBound(0, frame.top(), qMax(0, height() - frame.height())));
    m_panel->setGeometry(frame);
}

ActionSheet *ActionSheet::showInView(QWidget *view, const QString &title, const QString &cancelButton,
                                     const QString &destructiveButton, const QStringList &otherButtons,
                                     std::function<void(int)> onClicked)
{
    auto *sheet =
        new ActionSheet(view, title, cancelButton, destructiveButton, otherButtons, std::move(onClicked));
    sheet->show();
    sheet->raise();
    FocusLayers::open(sheet);
    return sheet;
}

void ActionSheet::clickButton(int index)
{
    // Once an answer is given, further clicks, Esc or outside presses do nothing; out-of-range
    // indices are ignored.
    if (m_answered || index < 0 || index >= m_buttons.size())
        return;
    m_answered = true;
    auto cb = std::move(m_onClicked);
    FocusLayers::answer(this, [this, index, &cb] {
        hide();
        close();
        if (cb)
            cb(index);
    });
}

void ActionSheet::cancel()
{
    if (m_cancelIndex >= 0) {
        clickButton(m_cancelIndex);
        return;
    }
    // No cancel button: the sheet goes without an answer.
    m_answered = true;
    // The callback is never called on this path.
    FocusLayers::close(this);
    close();
}

void ActionSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Dims the whole window under the panel with black at alpha 60 of 255.
    p.fillRect(rect(), QColor(0, 0, 0, 60));
}

void ActionSheet::mousePressEvent(QMouseEvent *e)
{
    // A press on the panel's own background also arrives here, but falls inside m_panel's geometry
    // and is ignored.
    if (!m_panel->geometry().contains(e->position().toPoint()))
        cancel();
}

void ActionSheet::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        cancel();
    else
        QWidget::keyPressEvent(e);
}

bool ActionSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Returning the base result lets the window still handle its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QList<ActionSheet *> ActionSheet::openSheets()
{
    return FocusLayers::layersOf<ActionSheet>();
}

ActionSheet *ActionSheet::last()
{
    const QList<ActionSheet *> all = openSheets();
    // Null when no sheet is open.
    return all.isEmpty() ? nullptr : all.last();
}

} // namespace platform
