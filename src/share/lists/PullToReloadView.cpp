/*
 * Draws the pull-down header: a fixed 310 x 300 theme image, two text lines each doubled by a
 * shadow copy, and a spinner. Everything is placed from the bottom edge, the part that shows when
 * pulled. setStatus drives the status line. toggleActivityView switches between loading and idle
 * and stamps the last-updated line when stopping. isFlipped tracks the release prompt.
 */
#include "share/lists/PullToReloadView.h"

#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "platform/store/Localized.h"
#include "platform/ui/Label.h"
#include "platform/ui/Spinner.h"
#include "share/lists/ListTheme.h"

#include <QLabel>
#include <QLocale>

namespace {
// Makes one 320-wide centred line of the header at height y; the shadow and text copies both come
// from here, so they differ only in colour and offset.
QLabel *line(QWidget *parent, int y, int pixelSize, bool bold, const QColor &color)
{
    auto *label = new platform::Label(parent);
    label->setGeometry(0, y, 320, 20);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}
} // namespace

PullToReloadView::PullToReloadView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    const int h = frame.height();
    auto *background = new QLabel(this);
    background->setGeometry(0, 0, 310, 300);
    background->setScaledContents(true);
    background->setPixmap(QPixmap::fromImage(ListTheme::image(&Themes::mTimeline_Top_ViewBG)));
    const AlphaColorPair emboss = ListTheme::pair(&ThemeFont::Timeline_PullRefresh_emboss);
    QColor shadow = emboss.mColor;
    // The emboss pair's alpha goes into the shadow colour here, while LoadMoreView uses only the
    // colour.
    shadow.setAlphaF(emboss.mAlpha);
    const QColor text = ListTheme::color(&ThemeFont::Timeline_PullRefresh_color, Qt::darkGray);
    // Each shadow is created before its text and sits one point lower, so the text is drawn over
    // it. With a 300-high frame the last-updated line is at 270 and the status at 252.
    m_lastUpdatedShadowLabel = line(this, h - 29, 12, false, shadow);
    m_lastUpdatedLabel = line(this, h - 30, 12, false, text);
    m_statusShadowLabel = line(this, h - 47, 13, true, shadow);
    m_statusLabel = line(this, h - 48, 13, true, text);
    m_activityView = new platform::Spinner(this);
    m_activityView->setColor(Qt::gray);
    // The spinner sits to the left of the status text, on the same row.
    m_activityView->setGeometry(55, h - 48, 20, 20);
    setStatus(PullDown);
}

void PullToReloadView::setStatus(int status)
{
    QString text;
    switch (status) {
    case ReleaseToRefresh:
        text = platform::L("Release to refresh...");
        break;
    case PullDown:
        text = platform::L("Pull down to refresh...");
        break;
    case Loading:
        text = platform::L("Loading ...");
        break;
    default:
        // An unknown status returns before touching either label, so both keep their text.
        return;
    }
    m_statusLabel->setText(text);
    m_statusShadowLabel->setText(text);
}

void PullToReloadView::flipImageAnimated(bool)
{
    // The argument is ignored and each call inverts the flag, so callers check isFlipped first.
    m_isFlipped = !m_isFlipped;
}

void PullToReloadView::toggleActivityView(bool on)
{
    if (on) {
        m_activityView->startAnimating();
        setStatus(Loading);
        return;
    }
    m_activityView->stopAnimating();
    // Stopping records now as the last update, so every finished refresh shows its time.
    setLastUpdatedDate(QDateTime::currentDateTime());
}

void PullToReloadView::setLastUpdatedDate(const QDateTime &date)
{
    m_lastUpdatedDate = date;
    const QLocale locale;
    // The "%@" of the localized text is replaced with the short date, a space and the short time
    // in the default locale.
    const QString text = platform::L("Last Updated: %@")
                             .replace(QStringLiteral("%@"),
                                      locale.toString(date.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                          locale.toString(date.time(), QLocale::ShortFormat));
    m_lastUpdatedLabel->setText(text);
    m_lastUpdatedShadowLabel->setText(text);
}
