/*
 * Counts running network requests in one global and, while the count is above zero, shows a small
 * dark rounded box with a spinner at the top right of the largest visible non-dialog window.
 * begin, end and reset change the count and call update(), which makes the mark on first need,
 * re-places it and hides it at zero; a Token pairs one begin with one end.
 */
#include "platform/ui/NetworkActivity.h"

#include "platform/ui/Spinner.h"

#include <QApplication>
#include <QPainter>

namespace platform {

namespace {
int g_count = 0;
QPointer<QWidget> g_mark;

class ActivityMark : public QWidget {
public:
    explicit ActivityMark(QWidget *parent) : QWidget(parent), m_spinner(new Spinner(this))
    {
        // Presses pass through the mark to what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Network activity"));
        resize(22, 22);
        m_spinner->setGeometry(3, 3, 16, 16);
        m_spinner->startAnimating();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(rect(), 5, 5);
    }

private:
    Spinner *m_spinner;
};

QWidget *mainWindow()
{
    // The visible top-level widget with the largest area, dialogs skipped.
    QWidget *best = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->inherits("QDialog") &&
            (!best || w->width() * w->height() > best->width() * best->height()))
            best = w;
    return best;
}

void update()
{
    if (g_count > 0) {
        if (!g_mark) {
            QWidget *window = mainWindow();
            // With no window yet nothing is shown; the next change of the count tries again.
            if (!window)
                return;
            g_mark = new ActivityMark(window);
        }
        // Placed again on each call so it follows the window's width: 6 pixels from the right
        // edge, 4 from the top; a 768-wide window puts it at x 740.
        g_mark->move(g_mark->parentWidget()->width() - g_mark->width() - 6, 4);
        g_mark->show();
        g_mark->raise();
    } else if (g_mark) {
        g_mark->hide();
    }
}
} // namespace

void NetworkActivity::begin()
{
    ++g_count;
    update();
}

void NetworkActivity::end()
{
    if (g_count == 0)
        return;
    --g_count;
    update();
}

bool NetworkActivity::isVisible()
{
    return g_count > 0;
}

int NetworkActivity::count()
{
    return g_count;
}

void NetworkActivity::reset()
{
    g_count = 0;
    update();
}

void NetworkActivity::Token::start()
{
    if (m_on)
        return;
    m_on = true;
    NetworkActivity::begin();
}

void NetworkActivity::Token::end()
{
    if (!m_on)
        return;
    m_on = false;
    NetworkActivity::end();
}

} // namespace platform
