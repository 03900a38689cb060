/*
 * Builds a modal dialog with an optional bold title, a plain-text message and one push button per
 * label, and reports the chosen button once, through the clicked signal and the stored callback.
 * show() constructs and opens it. A button press, Escape through reject() and a window close all
 * lead to clickButton(); the last two do so only when an escape index is set. clickButton() marks
 * the alert answered, takes it off the overlay stack and schedules its deletion. openAlerts() and
 * last() read the stack's Alert entries that are not yet answered.
 */
#include "platform/Alert.h"
#include "platform/OverlayStack.h"
#include "platform/Window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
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
    auto *layout = new QVBoxLayout(this);
    if (!title.isEmpty()) {
        auto *t = new QLabel(title, this);
        t->setObjectName(QStringLiteral("alertTitle"));
        QFont f = t->font();
        f.setBold(true);
        f.setPixelSize(17);
        t->setFont(f);
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        layout->addWidget(t);
    }
    if (!message.isEmpty()) {
        auto *m = new QLabel(message, this);
        m->setObjectName(QStringLiteral("alertMessage"));
        // Plain text, so the message is shown as written and never read as rich text.
        m->setTextFormat(Qt::PlainText);
        m->setAlignment(Qt::AlignCenter);
        m->setWordWrap(true);
        layout->addWidget(m);
    }
    // With Style::Alert and two buttons they sit side by side; a third button, or any other style,
    // stacks them vertically.
    QBoxLayout *row = style == Style::Alert && buttons.size() <= 2
                          ? static_cast<QBoxLayout *>(new QHBoxLayout)
                          : static_cast<QBoxLayout *>(new QVBoxLayout);
    layout->addLayout(row);
    for (int i = 0; i < buttons.size(); ++i) {
        auto *b = new QPushButton(buttons.at(i), this);
        // Focusing a button does not make it the default, so Enter does not press it.
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
        // Each button captures its own index by value and reports that position.
        connect(b, &QPushButton::clicked, this, [this, i] { clickButton(i); });
        row->addWidget(b);
    }
    setMinimumWidth(280);
    OverlayStack::add(this);
}

Alert *Alert::show(const QString &title, const QString &message, const QStringList &buttons, int escapeIndex,
                   std::function<void(int)> onClicked, Style style, QWidget *parent)
{
    auto *a = new Alert(title, message, buttons, escapeIndex, std::move(onClicked), style, parent);
    a->open();
    return a;
}

void Alert::clickButton(int index)
{
    // Ignores a second answer and any index outside the buttons, for example an escape index of 3
    // with two buttons.
    if (m_answered || index < 0 || index >= m_buttons.size())
        return;
    m_answered = true;
    OverlayStack::remove(this);
    hide();
    // Moving the callback out means it can run only once, even if the signal handler reenters.
    auto cb = std::move(m_onClicked);
    emit clicked(index);
    if (cb)
        cb(index);
    // Deferred, since this runs inside the button's clicked signal.
    deleteLater();
}

void Alert::reject()
{
    // Escape does nothing when no escape index is set, so the alert stays open.
    if (m_escapeIndex >= 0)
        clickButton(m_escapeIndex);
}

void Alert::closeEvent(QCloseEvent *e)
{
    if (m_answered) {
        e->accept();
        return;
    }
    if (m_escapeIndex >= 0) {
        e->accept();
        clickButton(m_escapeIndex);
    } else {
        // Without an escape index the close is refused; only a button ends the alert.
        e->ignore();
    }
}

QList<Alert *> Alert::openAlerts()
{
    QList<Alert *> out;
    for (Alert *a : OverlayStack::entries<Alert>())
        if (!a->m_answered)
            out.append(a);
    return out;
}

Alert *Alert::last()
{
    const QList<Alert *> all = openAlerts();
    return all.isEmpty() ? nullptr : all.last();
}

} // namespace platform
