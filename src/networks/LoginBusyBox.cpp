/*
 * A small rounded half-transparent box with a spinner and "Loading ...", placed over a login page.
 * It is built as the page's sibling, so while it shows it can disable the page alone. showBusy()
 * and hideBusy() must come in pairs to enable the page again.
 */
#include "networks/LoginBusyBox.h"

#include "platform/store/Localized.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/Spinner.h"

#include <QLabel>
#include <QPainter>

// A sibling, not a child: disabling the page would otherwise disable the box as well.
LoginBusyBox::LoginBusyBox(QWidget *page) : QWidget(page->parentWidget()), m_page(page)
{
    resize(100, 64);
    // Clicks pass through the box to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(platform::L("Loading ..."));
    auto *spinner = new platform::Spinner(this);
    spinner->setGeometry(39, 10, 22, 22);
    spinner->startAnimating();
    auto *label = new QLabel(platform::L("Loading ..."), this);
    label->setGeometry(0, 37, 100, 21);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(platform::boldFont(14));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    hide();
}

void LoginBusyBox::showBusy()
{
    // Both geometries are in the shared parent's coordinates: the page's centre less half of 100 x
    // 64, that is (50, 32).
    move(m_page->geometry().center() - QPoint(width() / 2, height() / 2));
    m_page->setEnabled(false);
    show();
    // Raised above the page and the other siblings so it is never hidden.
    raise();
}

void LoginBusyBox::hideBusy()
{
    m_page->setEnabled(true);
    hide();
}

void LoginBusyBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawRoundedRect(rect(), 5, 5);
}
