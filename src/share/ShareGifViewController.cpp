#include "share/ShareGifViewController.h"

#include "app/AppDelegate.h"
#include "platform/NavigationController.h"
#include "platform/Sheet.h"

#include <QBuffer>
#include <QImageReader>

ShareGifViewController::ShareGifViewController(QWidget *parent) : platform::ViewController(parent) {}
ShareGifViewController::~ShareGifViewController() = default;

void ShareGifViewController::setGifData(const QByteArray &data) { m_gifData = data; }

ShareGifViewController *ShareGifViewController::presentFrom(platform::ViewController *presenter,
                                                            const QByteArray &gif,
                                                            platform::ViewController *parentVC)
{
    auto *share = new ShareGifViewController;
    auto *nav = new platform::NavigationController(share);
    platform::Sheet *sheet = presenter->presentModalViewController(nav, platform::SheetStyle::FormSheet, true);
    sheet->setContainerFrame(platform::Sheet::kSheetFrame);
    share->setGifData(gif);
    if (parentVC)
        share->setParentVC(parentVC);
    QBuffer buf;
    buf.setData(gif);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "gif");
    AppDelegate::shared()->mOrgSelectedImage = reader.read();
    return share;
}
