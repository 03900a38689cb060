/*
 * Builds and runs the share sheet: the constructor lays out the bar, the table and the ad banner,
 * and the data source methods fill three of the table's four sections with the registered
 * networks, three fixed rows and the settings row, plus a footer of two buttons. A network row
 * reads its service's login first, then either presents that service's compose screen with the
 * held GIF bytes or starts the service's login, whose completion schedules a delayed rerun of the
 * same row. The GIF bytes must be set through setGifData, as presentFrom does, before a compose
 * screen is made from them. Cancel and Home close the sheet and stop the shared banner calling
 * this screen as its delegate.
 */
#include "share/hub/ShareGifViewController.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Desktop.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/Sheet.h"
#include "share/hub/MakerConfig.h"
#include "share/hub/SettingsViewController.h"
#include "share/hub/SheetChrome.h"
#include "share/hub/SimpleWebViewController.h"
#include "share/hub/TableCells.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTimer>

using platform::L;

namespace {
// The registry name that presentComposeVCAfterDelay looks up.
const QString kSinaWeibo = QStringLiteral("Sina Weibo");

// Title and icon of one of section 1's rows; the title is passed through L when the cell is built.
struct OtherRow {
    const char *title;
    const char *icon;
};
// Row order must match didSelectRow: row 0 mail, row 1 the files notice, row 2 the tutorial.
constexpr OtherRow kMoreRows[] = {
    {"Share via Email", "gif_icon_mail.png"},
    {"Sync from iTunes", "gif_icon_itunes.png"},
    {"GIF-Making tutorial", "gif_icon_tutorial.png"},
};
} // namespace

ShareGifViewController::ShareGifViewController(QWidget *parent) : platform::ViewController(parent)
{
    viewDidLoad();
}

ShareGifViewController::~ShareGifViewController()
{
    // The banner belongs to the application and outlives this screen.
    if (auto *app = AppDelegate::shared()) {
        // Only a banner still parented to this screen is touched; unparenting it here, before the
        // base destructor deletes this widget's children, keeps the application's shared banner
        // alive, and clearing the delegate stops it calling into a destroyed screen.
        if (auto *banner = qobject_cast<platform::AdBanner *>(app->mAdBannerView.data());
            banner && banner->parent() == this) {
            banner->setDelegate(nullptr);
            banner->hide();
            banner->setParent(nullptr);
        }
    }
}

void ShareGifViewController::viewDidLoad()
{
    resize(540, 620);
    SheetChrome::fill(this, QColor::fromRgbF(0.171f, 0.171f, 0.171f));

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("Share"), this);
    cancelBtn =
        bar->setLeftButton(L("Cancel"), QRect(0, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(cancelBtn, L("Cancel"), 13);
    connect(cancelBtn, &QAbstractButton::clicked, this, &ShareGifViewController::backBtnAction);
    setEscapeButton(cancelBtn);
    homeBtn = bar->setRightButton(L("Home"), QRect(476, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(homeBtn, L("Home"), 13);
    connect(homeBtn, &QAbstractButton::clicked, this, &ShareGifViewController::backHomeBtnAction);

    shareTableView = new platform::GroupedTable(this);
    shareTableView->setObjectName(QStringLiteral("shareTableView"));
    shareTableView->setGeometry(0, 45, 540, 575);
    shareTableView->setDataSource(this);
    shareTableView->reloadData();
    // The table is first drawn with whatever login state is known; when logins have not been read
    // yet, a second reload after the read fills in the network details, which are empty text
    // meanwhile.
    if (!NetworkRegistry::areLoginsRead())
        NetworkRegistry::readLogins(this, [this] { shareTableView->reloadData(); });

    auto &center = platform::NotificationCenter::defaultCenter();
    // Any post of kReloadShareTable makes the table redraw, for as long as this screen is
    // registered as the observer.
    center.addObserver(this, notifications::kReloadShareTable,
                       [this](const platform::Notification &) { shareTableView->reloadData(); });
    // Each registered service is attached to this screen with Share as its origin.
    for (const auto &service : NetworkRegistry::services())
        service->attachToScreen(this, NetworkService::Screen::Share);

    // Attached last, so a newly created banner stacks above the table, whose frame (y 45 to 620)
    // covers the banner's strip at y 560 to 620.
    attachAdBanner();
}

void ShareGifViewController::attachAdBanner()
{
    // The application holds one banner in mAdBannerView: an existing one is reparented here and
    // reused, otherwise a new one is created and stored there.
    AppDelegate *app = AppDelegate::shared();
    if (!app)
        return;
    if (auto *banner = qobject_cast<platform::AdBanner *>(app->mAdBannerView.data())) {
        banner->setDelegate(this);
        banner->resumeAdRequest();
        banner->setParent(this);
        banner->setGeometry(36, 560, 468, 60);
        // A reused banner shows only when it already has an ad, and is raised when one loads so it
        // stays above the table.
        banner->setVisible(banner->hasAd());
        connect(banner, &platform::AdBanner::adLoaded, this, [banner] { banner->raise(); });
        return;
    }
    // The new banner is parented to this screen; the destructor detaches it again before this
    // screen is deleted.
    auto *banner = new platform::AdBanner(MakerConfig::adUnitId(), this);
    banner->setObjectName(QStringLiteral("adBanner"));
    banner->setGeometry(36, 560, 468, 60);
    banner->loadAd();
    app->mAdBannerView = banner;
    banner->setDelegate(this);
    banner->loadAd();
}

// --- Table ---

int ShareGifViewController::numberOfRows(int section) const
{
    switch (section) {
    case 0:
        // Section 3 gets no rows through the default case.
        return int(NetworkRegistry::services().size());
    case 1:
        return 3;
    case 2:
        return 1;
    default:
        return 0;
    }
}

platform::TableCell ShareGifViewController::cell(int section, int row) const
{
    if (section == 0) {
        // Rows index the registry directly, so row order is the registry's order and didSelectRow
        // resolves the same service by the same index.
        const NetworkService *s = NetworkRegistry::services().at(row).get();
        return TableCells::boldRow(L(QStringLiteral("Share on ") + s->name()), s->iconName(),
                                   TableCells::networkDetail(*s));
    }
    if (section == 1)
        return TableCells::boldRow(L(kMoreRows[row].title), QString::fromLatin1(kMoreRows[row].icon));
    // Only section 2 reaches here with a row: the settings entry.
    return TableCells::boldRow(L("Settings"), QStringLiteral("gif_icon_set.png"));
}

QWidget *ShareGifViewController::footerView(int section)
{
    // Every section gets a footer widget; all but section 2's are empty, matching footerHeight's
    // 230 px for section 2 only.
    auto *footer = new QWidget;
    if (section != 2)
        return footer;
    const struct {
        QRect frame;
        const char *image;
        const char *name;
    } buttons[] = {{QRect(30, 20, 241, 185), "gif_button3.png", "MirvoLOMO"},
                   {QRect(270, 20, 239, 186), "gif_button4.png", "MirvoCam"}};
    for (int i = 0; i < 2; ++i) {
        auto *b = new platform::ImageButton(QString::fromLatin1(buttons[i].name), footer);
        b->setGeometry(buttons[i].frame);
        b->setImageNamed(QString::fromLatin1(buttons[i].image));
        // The index is captured by value, so the left button opens other app 0 and the right one
        // other app 1.
        connect(b, &QAbstractButton::clicked, this, [this, i] { otherAppAction(i); });
        // Each call builds new buttons and overwrites otherAppBtn, so it holds the latest footer's
        // buttons.
        otherAppBtn[i] = b;
    }
    return footer;
}

void ShareGifViewController::didSelectRow(int section, int row)
{
    if (section == 0) {
        sendNetworkAction(NetworkRegistry::services().at(row).get());
    } else if (section == 1) {
        if (row == 0)
            sendMailAction();
        else if (row == 1)
            saveGifToDucuments();
        else
            gifTeachAction();
    } else if (section == 2) {
        setBtnAction();
    }
}

// --- Network rows ---

void ShareGifViewController::sendNetworkAction(NetworkService *service)
{
    // False marks a run started by a tap rather than the rerun after a login.
    runNetworkRow(service, false);
}

void ShareGifViewController::runNetworkRow(NetworkService *service, bool rerun)
{
    // A true result from tellIfNotSetUp ends the row before any login is read.
    if (!service || service->tellIfNotSetUp())
        return;
    // The login is read asynchronously; the row continues in runNetworkRowWithLoginRead once it is
    // known.
    service->readLogin(this, [this, service, rerun] { runNetworkRowWithLoginRead(service, rerun); });
}

void ShareGifViewController::runNetworkRowWithLoginRead(NetworkService *service, bool rerun)
{
    if (service->isBound()) {
        // A null compose screen presents nothing; rerun is passed on so the presentation can
        // differ after a login.
        if (platform::ViewController *compose = service->makeComposeVC(m_gifData))
            ::presentFrom(this, compose, service->composePresentation(rerun));
        return;
    }
    NetworkService::LoginContext context;
    context.screen = this;
    context.from = NetworkService::Screen::Share;
    context.rerun = rerun;
    // The login may finish after this screen is gone, so the callback holds a guarded pointer and
    // does nothing then.
    context.loggedIn = [self = QPointer<ShareGifViewController>(this), service] {
        if (self)
            self->rerunAfterDelay(service);
    };
    service->startLogin(context);
}

void ShareGifViewController::rerunAfterDelay(NetworkService *service)
{
    // Counts timers not yet fired; each decrements it when it fires, even when the sheet has
    // closed and the run is skipped.
    ++m_pendingReruns;
    // The timer dies with this screen; one that comes due after the sheet has closed does nothing.
    QTimer::singleShot(service->rerunDelayMs(), this, [this, service] {
        --m_pendingReruns;
        // The row runs again only while this screen is still in a sheet that is not closing, now
        // with rerun true.
        const platform::Sheet *sheet = containingSheet();
        if (!sheet || sheet->isDismissing())
            return;
        runNetworkRow(service, true);
    });
}

void ShareGifViewController::presentComposeVCAfterDelay()
{
    // Nothing happens when no service named kSinaWeibo is registered; the delay is that service's
    // rerunDelayMs.
    if (NetworkService *sina = NetworkRegistry::find(kSinaWeibo))
        rerunAfterDelay(sina);
}

// --- Other rows ---

void ShareGifViewController::sendMailAction()
{
    const QString subject = QStringLiteral("分享个我刚拍的GIF动画");
    // The body ends with the store page address; the held GIF bytes go along as an attachment
    // under a fixed file name.
    const QString body = QStringLiteral("Hi～ 这是我刚制作的GIF动画，是用MirvoGIF制作的推荐你试试") +
                         QLatin1Char(' ') + MakerConfig::storePage().toString() + QStringLiteral("  ");
    QString error;
    if (!platform::Desktop::composeMail(subject, body, m_gifData, QStringLiteral("picFromMirvoGifDemo.gif"),
                                        &error))
        platform::Alert::show(L("Error"), error.isEmpty() ? L("No mail program could be started.") : error,
                              {L("OK")}, 0);
}

void ShareGifViewController::saveGifToDucuments()
{
    QString message = L("Open iTunes > Device > Apps > File Sharing > MirvoGIF to find your GIF");
    // Any %1 in the localized message becomes the documents folder path with native separators.
    message.replace(QStringLiteral("%1"), QDir::toNativeSeparators(platform::Paths::documents()));
    platform::Alert::show(L("Notice"), message, {L("Ok")}, 0);
}

void ShareGifViewController::gifTeachAction()
{
    // Outside a navigation stack nothing is pushed.
    if (auto *nav = navigationController())
        nav->pushViewController(new SimpleWebViewController, true);
}

void ShareGifViewController::setBtnAction()
{
    auto *nav = new platform::NavigationController(new SettingsViewController);
    // The container frame is set only when a sheet is actually returned.
    if (platform::Sheet *sheet = presentModalViewController(nav, platform::SheetStyle::FormSheet, true))
        sheet->setContainerFrame(platform::Sheet::kSheetFrame);
}

void ShareGifViewController::otherAppAction(int index)
{
    const QString scheme = MakerConfig::otherAppScheme(index);
    // Opens the other app through its scheme when something handles it, else that app's store
    // page.
    if (platform::Desktop::canOpenScheme(scheme))
        platform::Desktop::openUrl(QUrl(scheme + QStringLiteral("://start")));
    else
        platform::Desktop::openUrl(MakerConfig::otherAppStorePage(index));
}

// --- Cancel and Home ---

namespace {
void releaseBanner()
{
    // Only the delegate is cleared; the banner stays parented to this screen until the destructor
    // detaches it.
    if (auto *app = AppDelegate::shared())
        if (auto *banner = qobject_cast<platform::AdBanner *>(app->mAdBannerView.data()))
            banner->setDelegate(nullptr);
}
} // namespace

void ShareGifViewController::backBtnAction()
{
    dismissModalViewControllerAnimated(true);
    if (auto *app = AppDelegate::shared())
        app->gifChanged = false;
    releaseBanner();
}

void ShareGifViewController::backHomeBtnAction()
{
    releaseBanner();
    dismissModalViewControllerAnimated(true);
    const AppDelegate *app = AppDelegate::shared();
    platform::NotificationCenter::defaultCenter().post(
        app && app->imageFrom == 2 ? notifications::kBackHomeLocal : notifications::kBackHomeCam);
}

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
    // QImageReader reads the first frame from the in-memory buffer; bytes that do not decode as
    // GIF give a null image.
    if (AppDelegate *app = AppDelegate::shared()) {
        QBuffer buf;
        buf.setData(gif);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, "gif");
        app->mOrgSelectedImage = reader.read();
    }
    return share;
}
