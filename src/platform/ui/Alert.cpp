/*
 * Shows a modal alert box with a title, a message and a row or column of buttons. With a parent,
 * by default the main window, it becomes a plain child that dims that window and keeps the box
 * centred on resize; without one it is a top-level dialog the size of its box. A button click, Esc
 * (reject) or a window close all go through clickButton, which gives at most one answer, to both
 * the clicked signal and the callback, then deletes the alert. Esc and close answer with
 * escapeIndex; when it is negative they leave the alert open.
 */
#include "platform/ui/Alert.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/Window.h"

#include "platform/ui/Label.h"
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace platform {

Alert::Alert(const QString &title, const QString &message, const QStringList &buttons, int escapeIndex,
             std::function<void(int)> onClicked, Style style, QWidget *parent)
    : QDialog(parent ? parent : Window::main()), m_title(title), m_message(message), m_buttons(buttons),
      m_escapeIndex(escapeIndex), m_style(style), m_onClicked(std::move(onClicked))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setModal(true);
    // Inside the window, like the sheets: it covers the window, dims it and holds the box in its centre.
    if (parentWidget()) {
        // Qt::Widget turns the dialog into a child drawn inside its parent, where paintEvent
        // supplies the dim backdrop.
        setWindowFlags(Qt::Widget);
        setAutoFillBackground(false);
        setAttribute(Qt::WA_NoSystemBackground);
        Window::coverParent(this);
    }
    // Clicks on the dimmed area stop at the alert instead of reaching the screen under it.
    setAttribute(Qt::WA_NoMousePropagation);
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("alertBox"));
    m_box->setStyleSheet(QStringLiteral(
        "#alertBox { background: rgb(36,38,42); border: 1px solid rgb(78,82,90); border-radius: 14px; }"
        "QLabel { color: rgb(204,208,214); font-size: 15px; background: transparent; }"
        "QLabel#alertTitle { color: white; font-weight: bold; font-size: 17px; }"
        "QPushButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgb(70,74,82),"
        " stop:1 rgb(50,53,59)); border: 1px solid rgb(20,21,24); border-radius: 8px; color: white;"
        " font-size: 16px; min-height: 40px; padding: 0 14px; }"
        "QPushButton:focus { border-color: rgb(240,160,50); }"
        "QPushButton:pressed { background: rgb(240,160,50); color: rgb(30,30,30); }"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    if (!title.isEmpty()) {
        auto *t = new Label(title, m_box);
        t->setObjectName(QStringLiteral("alertTitle"));
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        layout->addWidget(t);
    }
    if (!message.isEmpty()) {
        auto *m = new Label(message, m_box);
        m->setObjectName(QStringLiteral("alertMessage"));
        m->setAlignment(Qt::AlignCenter);
        m->setWordWrap(true);
        layout->addWidget(m);
    }
    // Two buttons or fewer in the Alert style sit side by side; any other count or style stacks
    // them.
    QBoxLayout *row = style == Style::Alert && buttons.size() <= 2
                          ? static_cast<QBoxLayout *>(new QHBoxLayout)
                          : static_cast<QBoxLayout *>(new QVBoxLayout);
    layout->addSpacing(4);
    layout->addLayout(row);
    for (int i = 0; i < buttons.size(); ++i) {
        auto *b = new QPushButton(buttons.at(i), m_box);
        // Off, so a focused button does not become the dialog's default button for Enter.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { clickButton(i); });
        row->addWidget(b);
    }
    // Wrapped lines need the height for the box's own width, which adjustSize() does not ask for; a box of
    // buttons alone (an action sheet without a title) has no such height and takes its size hint.
    m_box->setFixedWidth(320);
    m_box->setFixedHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(320)
                                                      : layout->totalSizeHint().height());
    placeBox();
    // A top-level alert is only as big as its box, so placeBox puts the box at its origin.
    if (!parentWidget())
        resize(m_box->size());
}

Alert *Alert::show(const QString &title, const QString &message, const QStringList &buttons, int escapeIndex,
                   std::function<void(int)> onClicked, Style style, QWidget *parent)
{
    auto *a = new Alert(title, message, buttons, escapeIndex, std::move(onClicked), style, parent);
    // open() returns at once, unlike exec(); the answer arrives only through the callback and the
    // clicked signal.
    a->open();
    FocusLayers::open(a); // up even while its window is not shown yet
    return a;
}

void Alert::placeBox()
{
    m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}

void Alert::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    raise();
    // Keys go to the alert's first button, not to the screen under it.
    FocusLayers::open(this);
}

void Alert::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    placeBox();
}

void Alert::paintEvent(QPaintEvent *)
{
    // A top-level alert draws no dimming.
    if (!parentWidget())
        return;
    QPainter p(this);
    p.fillRect(rect(), Window::kDimColour);
}

void Alert::clickButton(int index)
{
    if (m_answered || index < 0 || index >= m_buttons.size())
        return;
    m_answered = true;
    auto cb = std::move(m_onClicked);
    FocusLayers::answer(this, [this, index, &cb] {
        hide();
        emit clicked(index);
        if (cb)
            cb(index);
    });
    // deleteLater rather than delete, since this runs inside a button's clicked signal.
    deleteLater();
}

void Alert::reject()
{
    // QDialog calls reject() for Esc; without an escape index Esc leaves the alert open.
    if (m_escapeIndex >= 0)
        clickButton(m_escapeIndex);
}

void Alert::closeEvent(QCloseEvent *e)
{
    if (m_answered) {
        e->accept();
        return;
    }
    // A window close counts as the escape button; without one the close is refused and the alert
    // stays up.
    if (m_escapeIndex >= 0) {
        e->accept();
        clickButton(m_escapeIndex);
    } else {
        e->ignore();
    }
}

QList<Alert *> Alert::openAlerts()
{
    return FocusLayers::layersOf<Alert>();
}

Alert *Alert::last()
{
    const QList<Alert *> all = openAlerts();
    // Null when no alert is open.
    return all.isEmpty() ? nullptr : all.last();
}

} // namespace platform
