/*
 * Builds the load-more footer: a theme image stretched behind, an embossed status line and a
 * spinner. The owning list drives it through setStatus and toggleActivityView. resizeEvent keeps
 * the text and spinner centred as the footer's width changes.
 */
#include "share/lists/LoadMoreView.h"

#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "platform/store/Localized.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/Spinner.h"
#include "share/lists/ListTheme.h"

#include <QLabel>

LoadMoreView::LoadMoreView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    m_background = new QLabel(this);
    m_background->setScaledContents(true);
    // Scaled contents stretch the theme image over the whole footer; a null image leaves the label
    // blank.
    m_background->setPixmap(QPixmap::fromImage(ListTheme::image(&Themes::mTableVC_loadmore)));

    auto *label = new platform::EmbossLabel(QString(), this);
    QFont f = label->font();
    f.setPixelSize(13);
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText,
                 ListTheme::color(&ThemeFont::Timeline_PullRefresh_color, Qt::darkGray));
    label->setPalette(pal);
    // Only the colour of the emboss pair is used here, offset one point down.
    label->setShadow(ListTheme::pair(&ThemeFont::Timeline_PullRefresh_emboss).mColor, {0, 1});
    m_statusLabel = label;

    m_activityView = new platform::Spinner(this);
    m_activityView->setColor(Qt::gray);
    setStatus(PullUp);
    // Lays the children out now instead of waiting for a resize event; the handler ignores its
    // argument, so null works.
    resizeEvent(nullptr);
}

void LoadMoreView::resizeEvent(QResizeEvent *)
{
    m_background->setGeometry(rect());
    // The 320-point status block stays centred in the footer.
    const int block = qMax(0, (width() - 320) / 2);
    m_statusLabel->setGeometry(block, 10, 320, 20);
    m_activityView->setGeometry(block + 85, 10, 20, 20);
}

void LoadMoreView::setStatus(int status)
{
    switch (status) {
    case ReleaseToLoad:
        m_statusLabel->setText(platform::L("Release to load more..."));
        break;
    case PullUp:
        m_statusLabel->setText(platform::L("Pull up to load more..."));
        break;
    case Loading:
        m_statusLabel->setText(platform::L("Loading ..."));
        break;
    default:
        break;
    }
    // The accessible name follows the text, also when an unknown status leaves the text unchanged.
    m_statusLabel->setAccessibleName(m_statusLabel->text());
}

void LoadMoreView::toggleActivityView(bool on)
{
    if (on) {
        m_activityView->startAnimating();
        setStatus(Loading);
    } else {
        m_activityView->stopAnimating();
    }
}
