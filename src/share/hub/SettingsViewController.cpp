/*
 * Builds the settings sheet and serves as its grouped table's data source: section 0 has one row
 * per registered network service, section 1 the GIF size, and any later section the tutorial.
 * Construction runs viewDidLoad, which fills the table, subscribes to the reload and follow
 * notifications, attaches every service to this screen and starts the rating check on a work
 * thread. Row taps lead to login or disconnect, a size sheet stored in user defaults, or the
 * tutorial page.
 */
#include "share/hub/SettingsViewController.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "platform/core/BackgroundTask.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Desktop.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/Sheet.h"
#include "share/NetworkService.h"
#include "share/XAuthAISHttp.h"
#include "share/XAuthAISHttpPost.h"
#include "share/hub/MakerConfig.h"
#include "share/hub/RatePrompt.h"
#include "share/hub/SheetChrome.h"
#include "share/hub/SimpleWebViewController.h"
#include "share/hub/TableCells.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

using platform::L;
using platform::NetworkConfig;

namespace {
// User-defaults key of the GIF edge length; a value of 0 or an absent key reads as 240.
const QString kGifSize = QStringLiteral("gifSize");
// Edge lengths in the order of the size sheet's buttons, so button index 1 stores 200.
constexpr int kSizes[] = {240, 200, 120};

// Owns the follow request's work thread until the request has ended.
struct FollowSender : QObject {
    // The task is the sender's child, so it lives until the sender is deleted.
    platform::BackgroundTask task{this};
};

// A size that cannot be kept is said so, and the row goes on showing the size in force.
void storeGifSize(int size)
{
    QString error;
    if (!platform::UserDefaults::standard().commit({{kGifSize, size}}, &error))
        platform::Alert::show(L("Error"), L("The GIF size could not be kept: %1").arg(error), {L("OK")}, 0);
}

void postReloadShare()
{
    // Tells the share screen to rebuild its table after an account changes.
    platform::NotificationCenter::defaultCenter().post(notifications::kReloadShareTable);
}

// Shared by the header and the footers: bold, centred gray text with a dark shadow one point above
// it.
QLabel *footerLabel(QWidget *parent, const QRect &frame, const QString &text, int px)
{
    auto *label = new platform::EmbossLabel(text, parent);
    label->setGeometry(frame);
    QFont f;
    f.setBold(true);
    f.setPixelSize(px);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(134, 134, 134));
    label->setPalette(pal);
    label->setShadow(QColor(30, 30, 30), QPoint(0, -1));
    return label;
}
} // namespace

SettingsViewController::SettingsViewController(QWidget *parent) : platform::ViewController(parent)
{
    // The view is built at once, so the table, the observers and the rating check all exist as
    // soon as the constructor returns.
    viewDidLoad();
}

SettingsViewController::~SettingsViewController() = default;

void SettingsViewController::viewDidLoad()
{
    resize(540, 620);
    SheetChrome::fill(this, Qt::black);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("Settings"), this);
    doneBtn = bar->setRightButton(L("Done"), QRect(476, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(doneBtn, L("Done"), 13);
    connect(doneBtn, &QAbstractButton::clicked, this, &SettingsViewController::doneBtnAction);
    setEscapeButton(doneBtn);

    settingsTableView = new platform::GroupedTable(this);
    settingsTableView->setObjectName(QStringLiteral("settingsTableView"));
    settingsTableView->setGeometry(0, 45, 540, 675);
    SheetChrome::fill(settingsTableView, QColor::fromRgbF(0.171f, 0.171f, 0.171f));
    settingsTableView->setDataSource(this);
    settingsTableView->reloadData();
    // When the logins are not read yet, the table is shown first and reloaded once they are, so
    // the account rows update their detail.
    if (!NetworkRegistry::areLoginsRead())
        NetworkRegistry::readLogins(this, [this] { settingsTableView->reloadData(); });

    auto &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, notifications::kReloadSettingsTable,
                       [this](const platform::Notification &) { settingsTableView->reloadData(); });
    center.addObserver(this, notifications::kFollowMirvo,
                       [this](const platform::Notification &) { followMirvoAlert(); });
    for (const auto &service : NetworkRegistry::services())
        service->attachToScreen(this, NetworkService::Screen::Settings);

    checkRate();
}

void SettingsViewController::doneBtnAction()
{
    dismissModalViewControllerAnimated(true);
}

// --- Table ---

int SettingsViewController::numberOfRows(int section) const
{
    // Section 0 grows with the registered services, and every other section holds one row.
    return section == 0 ? int(NetworkRegistry::services().size()) : 1;
}

QString SettingsViewController::gifSizeText(int gifSize)
{
    // A value of 0, which an unset key reads as, shows the default 240; 200 gives "200 x 200".
    return gifSize != 0 ? QStringLiteral("%1 x %1").arg(gifSize) : QStringLiteral("240 x 240");
}

platform::TableCell SettingsViewController::cell(int section, int row) const
{
    if (section == 0) {
        const NetworkService *s = NetworkRegistry::services().at(row).get();
        return TableCells::plainRow(L(s->name()), s->iconName(), TableCells::networkDetail(*s));
    }
    if (section == 1)
        return TableCells::plainRow(L("GIF Size"), QStringLiteral("gif_size.png"),
                                    gifSizeText(platform::UserDefaults::standard().value(kGifSize).toInt()));
    return TableCells::boldRow(L("GIF-Making tutorial"), QStringLiteral("gif_icon_tutorial.png"));
}

QWidget *SettingsViewController::headerView(int section)
{
    // Returns a new widget on each call; only section 0 carries a title, and the others get an
    // empty header.
    auto *header = new QWidget;
    if (section == 0) {
        auto *label = footerLabel(header, QRect(15, 0, 300, 44), L("Bind Account"), 16);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return header;
}

QWidget *SettingsViewController::footerView(int section)
{
    auto *footer = new QWidget;
    if (section == 2) {
        // The version and the copyright notice sit below the tutorial row.
        footerLabel(footer, QRect(0, 36, 540, 50), L("MirvoGIF HD ver 1.3"), 15);
        footerLabel(footer, QRect(0, 56, 540, 50), L(MakerConfig::copyright()), 11);
    }
    return footer;
}

void SettingsViewController::didSelectRow(int section, int row)
{
    // Rows map to actions by section the same way cell() maps them to contents.
    if (section == 0)
        accountAction(NetworkRegistry::services().at(row).get());
    else if (section == 1)
        showSizeSheet();
    else
        gifTeachAction();
}

void SettingsViewController::accountAction(NetworkService *service)
{
    // The login is read first, so the bound state checked next is current.
    service->readLogin(this, [this, service] { accountActionWithLoginRead(service); });
}

void SettingsViewController::accountActionWithLoginRead(NetworkService *service)
{
    if (!service->isBound()) {
        // When tellIfNotSetUp returns true, the tap ends with nothing started.
        if (service->tellIfNotSetUp())
            return;
        NetworkService::LoginContext context;
        context.screen = this;
        context.from = NetworkService::Screen::Settings;
        service->startLogin(context);
        return;
    }
    // Guarded because the sheet's choice can arrive after the screen is gone.
    QPointer<SettingsViewController> self(this);
    platform::ActionSheet::showInView(this, {}, L("Cancel"), L("Disconnect"), {}, [self, service](int index) {
        // Only index 0, the Disconnect choice, unbinds the account.
        if (index != 0)
            return;
        service->unbind([self] {
            if (self)
                self->settingsTableView->reloadData();
            // The share screen is told even when this screen has closed, because the binding
            // changed either way.
            postReloadShare();
        });
    });
}

void SettingsViewController::showSizeSheet()
{
    QPointer<SettingsViewController> self(this);
    platform::ActionSheet::showInView(this, {}, L("Cancel"), {},
                                      {L("240 x 240"), L("200 x 200"), L("120 x 120")}, [self](int index) {
                                          // Any index outside 0 to 2 stores nothing, which keeps
                                          // kSizes from being read out of range.
                                          if (index < 0 || index > 2)
                                              return;
                                          // The size is stored even when the screen has closed;
                                          // only the reload needs the screen alive.
                                          storeGifSize(kSizes[index]);
                                          if (self)
                                              self->settingsTableView->reloadData();
                                      });
}

void SettingsViewController::gifTeachAction()
{
    // Without a navigation controller the tap does nothing.
    if (auto *nav = navigationController())
        nav->pushViewController(new SimpleWebViewController, true);
}

// --- Rating prompt ---

void SettingsViewController::checkRate()
{
    const QString path = platform::Paths::library() + QStringLiteral("/rated.plist");
    // Seconds since 1970 as a double, the same unit as the stored InstallTime that is compared
    // against the three-day delay.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QPointer<SettingsViewController> self(this);
    m_rateTask.start([self, path, now](const platform::BackgroundTask &task) {
        // Runs on the work thread. takeDuePrompt reads and then empties the file, so once it
        // returns true the prompt is spent even if it is never shown.
        if (!RatePrompt::takeDuePrompt(path, now))
            return;
        // Delivered only while the screen lives; a screen already closing shows nothing.
        task.post([self] {
            const platform::Sheet *sheet = self ? self->containingSheet() : nullptr;
            if (sheet && !sheet->isDismissing())
                self->popRateMirvoInfo();
        });
    });
}

void SettingsViewController::popRateMirvoInfo()
{
    platform::Alert::show(L("Note"), L("If you like MirvoGIF, please rate it in App Store :)"),
                          {L("No,Thanks"), L("Rate")}, 0, [](int index) {
                              // Only the second button, Rate, records the rating and opens the
                              // store's review page; the first button just closes the alert.
                              if (index != 1)
                                  return;
                              RatePrompt::recordRated(platform::Paths::documents() +
                                                      QStringLiteral("/rated.plist"));
                              platform::Desktop::openUrl(MakerConfig::reviewPage());
                          });
}

// --- Follow prompt ---

void SettingsViewController::followMirvoAlert()
{
    QPointer<SettingsViewController> self(this);
    platform::Alert::show(L("Note"), L("To get the latest news, follow Mirvo on Weibo"),
                          {L("Cancel"), L("Yes")}, 0, [self](int index) {
                              // The screen is checked because the alert may be answered after it
                              // has closed.
                              if (index == 1 && self)
                                  self->followMirvo();
                          });
}

void SettingsViewController::followMirvo()
{
    const QString maker =
        NetworkConfig::value(NetworkConfig::Network::SinaWeibo, QStringLiteral("makerUserId"));
    // When no maker user id is configured, no request is made.
    if (maker.isEmpty())
        return;
    // Everything the work thread needs is copied here; it touches no shared object.
    const QUrl url = NetworkConfig::apiUrl(NetworkConfig::Network::SinaWeibo,
                                           QStringLiteral("friendships/create/%1.json")
                                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(maker))));
    const platform::OAuth1::Credentials credentials = XAuthAISHttp::accountCredentials();
    // The request goes out even when the settings close meanwhile: its task belongs to the application.
    auto *sender = new FollowSender;
    // Parenting to the application keeps the sender alive after the screen is deleted and lets
    // application shutdown delete it.
    sender->setParent(QCoreApplication::instance());
    // The guard goes null if the sender is deleted first, so the finishing post never touches a
    // freed object.
    QPointer<QObject> senderGuard(sender);
    sender->task.start([senderGuard, url, maker, credentials](const platform::BackgroundTask &task) {
        XAuthAISHttpPost request(url);
        // The user id is sent both in the path and as the user_id post field.
        request.setPostValueForKey(maker, QStringLiteral("user_id"));
        request.addAuthentication(credentials);
        request.startSynchronous(); // its outcome is not read
        // Once the request has returned, the sender and the task it owns are freed through
        // deleteLater.
        task.post([senderGuard] {
            if (senderGuard)
                senderGuard->deleteLater();
        });
    });
}
