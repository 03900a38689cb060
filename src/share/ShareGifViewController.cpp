#include "share/ShareGifViewController.h"

#include "app/AppDelegate.h"
#include "platform/Bundle.h"
#include "platform/EmbossLabel.h"
#include "platform/ImageButton.h"
#include "platform/Localized.h"
#include "platform/NavigationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Sheet.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>

using platform::L;

ShareGifViewController::ShareGifViewController(QWidget *parent) : platform::ViewController(parent)
{
    viewDidLoad();
}

void ShareGifViewController::viewDidLoad()
{
    resize(540, 620);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.171f, 0.171f, 0.171f));
    setPalette(pal);

    auto *toolbar = new QWidget(this);
    toolbar->setGeometry(0, 0, 540, 45);
    const QPixmap barPix = platform::Bundle::pixmap(QStringLiteral("bar.png"));
    auto *bar = new QLabel(toolbar);
    bar->setPixmap(barPix);
    bar->setGeometry(QRect(QPoint(0, 0), barPix.isNull() ? QSize(540, 45) : barPix.size()));
    platform::EmbossLabel::title(toolbar, QRect(190, 0, 160, 45), L("Share"), 18);

    auto makeButton = [this](const QRect &frame, const QString &text) {
        auto *btn = new platform::ImageButton(this);
        btn->setGeometry(frame);
        btn->setImageNamed(QStringLiteral("button_modal_black.png"));
        btn->setText(text);
        QFont f = btn->font();
        f.setBold(true);
        f.setPixelSize(13);
        btn->setFont(f);
        btn->setTitleColor(QColor(175, 175, 175));
        btn->setTitleShadow(QColor(22, 22, 22));
        return btn;
    };
    cancelBtn = makeButton(QRect(0, 0, 64, 44), L("Cancel"));
    connect(cancelBtn, &QAbstractButton::clicked, this, &ShareGifViewController::backBtnAction);
    homeBtn = makeButton(QRect(476, 0, 64, 44), L("Home"));
    connect(homeBtn, &QAbstractButton::clicked, this, &ShareGifViewController::backHomeBtnAction);
}

void ShareGifViewController::backBtnAction()
{
    dismissModalViewControllerAnimated(true);
    if (auto *app = AppDelegate::shared())
        app->gifChanged = false;
}

void ShareGifViewController::backHomeBtnAction()
{
    dismissModalViewControllerAnimated(true);
    const AppDelegate *app = AppDelegate::shared();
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
