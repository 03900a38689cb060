/*
 * Shows a dark share sheet with a navigation bar holding Cancel and Home buttons. presentFrom
 * builds the controller inside a navigation controller, presents it as a form sheet and stores the
 * GIF bytes and an optional parent controller. It also decodes the GIF's first frame into the
 * application delegate's mOrgSelectedImage. Cancel closes the sheet and clears the delegate's
 * gifChanged flag. Home closes it and posts one of two notifications, chosen by the delegate's
 * imageFrom.
 */
#include "share/ShareGifViewController.h"

#include "app/AppDelegate.h"
#include "platform/Bundle.h"
#include "platform/EmbossLabel.h"
#include "platform/ImageButton.h"
#include "platform/Localized.h"
#include "platform/NavBar.h"
#include "platform/NavigationController.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenParts.h"
#include "platform/Sheet.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>

using platform::L;

ShareGifViewController::ShareGifViewController(QWidget *parent) : platform::ViewController(parent)
{
    // The bar and both buttons are built here, so cancelBtn and homeBtn are non-null as soon as
    // construction returns.
    viewDidLoad();
}

void ShareGifViewController::viewDidLoad()
{
    resize(540, 620);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.171f, 0.171f, 0.171f));
    setPalette(pal);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("Share"), this);
    cancelBtn = bar->setLeftButton(QRect(0, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(cancelBtn, L("Cancel"), 13);
    connect(cancelBtn, &QAbstractButton::clicked, this, &ShareGifViewController::backBtnAction);
    // With x 476 and width 64, the right button ends at 540, the view width set above.
    homeBtn = bar->setRightButton(QRect(476, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(homeBtn, L("Home"), 13);
    connect(homeBtn, &QAbstractButton::clicked, this, &ShareGifViewController::backHomeBtnAction);
}

void ShareGifViewController::backBtnAction()
{
    dismissModalViewControllerAnimated(true);
    // Without a delegate, only the dismissal happens.
    if (auto *app = AppDelegate::shared())
        app->gifChanged = false;
}

void ShareGifViewController::backHomeBtnAction()
{
    dismissModalViewControllerAnimated(true);
    const AppDelegate *app = AppDelegate::shared();
    // Without a delegate, or for any imageFrom other than 2, "BACKHOME_CAM" is posted.
    platform::NotificationCenter::defaultCenter().post(
        app && app->imageFrom == 2 ? QStringLiteral("BACKHOME_LOCAL") : QStringLiteral("BACKHOME_CAM"));
}
ShareGifViewController::~ShareGifViewController() = default;

void ShareGifViewController::setGifData(const QByteArray &data)
{
    m_gifData = data;
}

ShareGifViewController *ShareGifViewController::presentFrom(platform::ViewController *presenter,
                                                            const QByteArray &gif,
                                                            platform::ViewController *parentVC)
{
    auto *share = new ShareGifViewController;
    auto *nav = new platform::NavigationController(share);
    platform::Sheet *sheet =
        presenter->presentModalViewController(nav, platform::SheetStyle::FormSheet, true);
    // The frame is set on the sheet returned by the presentation, so it can only follow it.
    sheet->setContainerFrame(platform::Sheet::kSheetFrame);
    share->setGifData(gif);
    if (parentVC)
        share->setParentVC(parentVC);
    if (AppDelegate *app = AppDelegate::shared()) {
        QBuffer buf;
        buf.setData(gif);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, "gif");
        // QImageReader::read decodes only the first frame. For bytes it cannot decode, it returns
        // a null image, and that null image replaces the previous mOrgSelectedImage.
        app->mOrgSelectedImage = reader.read();
    }
    return share;
}
