/*
 * Builds the fixed-size main window and the app's global state at launch, then stacks the root
 * screen in a navigation controller. It keeps login values in the keychain under
 * keychainService(). Writes and removals run through Keychain::runInBackground: a work lambda does
 * the keyring calls, and shared_ptr state carries the result to a completion lambda. The
 * completion lambda shows any error and calls `done`. The one delegate is reachable through
 * g_shared, which the constructor sets.
 */
#include "app/AppDelegate.h"

#include "app/Accounts.h"
#include "app/NotificationNames.h"
#include "app/Screens.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "app/UncaughtExceptionHandler.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Analytics.h"
#include "platform/device/Device.h"
#include "platform/net/HttpQueue.h"
#include "platform/store/Bundle.h"
#include "platform/store/Config.h"
#include "platform/store/Keychain.h"
#include "platform/store/Paths.h"
#include "platform/store/Plist.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QUrlQuery>
#include <QWidget>

using platform::Keychain;

namespace {
// The destructor clears this only while it still points to that delegate, so destroying an older
// delegate leaves a newer one reachable.
AppDelegate *g_shared = nullptr;

const QString kAppKey = QStringLiteral("appKey");
const QString kAppSecret = QStringLiteral("appSecret");
const QString kTokenKey = QStringLiteral("tokenKey");
const QString kTokenSecret = QStringLiteral("tokenSecret");
const QString kAuthData = QStringLiteral("authData");

// A function-local static, so main() can set the factory before any delegate exists.
AppDelegate::KaixinEngineFactory &kaixinEngineFactory()
{
    static AppDelegate::KaixinEngineFactory factory;
    return factory;
}
} // namespace

AppDelegate::AppDelegate()
{
    g_shared = this;
}

AppDelegate::~AppDelegate()
{
    // A banner with a parent is owned and deleted by that parent.
    if (mAdBannerView && !mAdBannerView->parent())
        delete mAdBannerView; // between share screens the banner has no parent
    platform::Window::dismiss(mMainWin);
    delete mMainWin;
    if (g_shared == this)
        g_shared = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return g_shared;
}

QString AppDelegate::keychainService()
{
    return platform::Config::string(QStringLiteral("keychain/service"), QStringLiteral("MirvoGif_HD"));
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The home's own folders (Documents, Library, tmp) with their parents: on Linux nothing exists at first.
    platform::Paths::ensure();

    // All overlays and screens are children of this window, which the destructor deletes.
    mMainWin = new QWidget;
    mMainWin->setObjectName(QStringLiteral("mainWindow"));
    mMainWin->setWindowTitle(QStringLiteral("MirvoGIF HD"));
    mMainWin->setFixedSize(platform::Window::kWidth, platform::Window::kHeight);
    mMainWin->setAutoFillBackground(true);
    QPalette pal = mMainWin->palette();
    pal.setColor(QPalette::Window, Qt::black);
    mMainWin->setPalette(pal);
    platform::Window::setMain(mMainWin);

    // Paths::ensure has already run, so the account load and createDirIfNotExists below find the
    // library folder.
    loadDefaultKey();
    InstallUncaughtExceptionHandler();
    platform::Analytics::startSession(platform::Config::string(QStringLiteral("analytics/key")));
    loadTheme();
    loadDefaultWeiboAccount();
    createDirIfNotExists();
    mDownloadQueue = std::make_unique<platform::HttpQueue>();
    mDictSinaToEmoji = QVariantMap();
    loadEmotions();
    autoRotateEnabled = true;

    auto *root = Screens::makeRoot();
    navigationController = new platform::NavigationController(root, mMainWin);
    navigationController->setGeometry(mMainWin->rect());
    // lower() places the navigation controller beneath its siblings on the main window, so
    // overlays made later sit above it.
    navigationController->lower();
    platform::Window::show(mMainWin);
    // The engine is made at most once, and only when main() set a factory.
    if (!_engine && kaixinEngineFactory())
        _engine = kaixinEngineFactory()(this, QStringLiteral("basic create_records"));
}

void AppDelegate::setKaixinEngineFactory(KaixinEngineFactory factory)
{
    kaixinEngineFactory() = std::move(factory);
}

QString AppDelegate::platform() const
{
    return platform::Device::model();
}

void AppDelegate::loadEmotions()
{
    // A missing or unreadable plist gives a map that is empty after toMap().
    const QVariant table =
        platform::Plist::read(platform::Bundle::path(QStringLiteral("face"), QStringLiteral("plist")));
    mDictSinaToEmoji = table.toMap();
}

void AppDelegate::createDirIfNotExists()
{
    // mkpath also makes parents and succeeds when the folder exists; its result is not checked.
    for (const QString &name : {QStringLiteral("RecentAT"), QStringLiteral("Cache")})
        QDir().mkpath(platform::Paths::library() + QLatin1Char('/') + name);
}

// --- Tencent Weibo values ---

void AppDelegate::loadDefaultKey()
{
    const QString service = keychainService();
    QString *holders[] = {&appKey, &appSecret, &tokenKey, &tokenSecret};
    const QString names[] = {kAppKey, kAppSecret, kTokenKey, kTokenSecret};
    for (int i = 0; i < 4; ++i) {
        // A failed read and a missing entry both give an empty string.
        const Keychain::Result r = Keychain::read(service, names[i]);
        *holders[i] = r.ok && r.found ? r.value : QString();
    }
}

// Example: "oauth_token=a%20b&oauth_token_secret=c" gives tokenKey "a b" and tokenSecret "c". A
// repeated key keeps its last value. A pair without '=' has an empty value. A key that is absent
// leaves its member empty.
void AppDelegate::parseTokenKeyWithResponse(const QString &reply)
{
    QString token, secret;
    for (const QString &pair : reply.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        value = QString::fromUtf8(QByteArray::fromPercentEncoding(value.toUtf8()));
        if (key == QLatin1String("oauth_token"))
            token = value;
        else if (key == QLatin1String("oauth_token_secret"))
            secret = value;
    }
    tokenKey = token;
    tokenSecret = secret;
}

void AppDelegate::saveDefaultKey(std::function<void(bool)> done)
{
    const QString service = keychainService();
    // The values are copied into the work lambda, so member changes after this call do not alter
    // what is written.
    const QStringList values{appKey, appSecret, tokenKey, tokenSecret};
    const QStringList names{kAppKey, kAppSecret, kTokenKey, kTokenSecret};
    auto error = std::make_shared<QString>();
    Keychain::runInBackground(
        this,
        [service, values, names, error] {
            // All four entries are attempted even after a failure; only the first error is kept.
            for (int i = 0; i < 4; ++i) {
                const Keychain::Result r = values[i].isEmpty()
                                               ? Keychain::remove(service, names[i])
                                               : Keychain::store(service, names[i], values[i]);
                if (!r.ok && error->isEmpty())
                    *error = r.error;
            }
            if (!error->isEmpty()) {
                // A token without its partner would look like a login: take the token pair out again.
                Keychain::remove(service, names[2]);
                Keychain::remove(service, names[3]);
            }
        },
        [this, error, done = std::move(done)] {
            if (!error->isEmpty())
                showErrorMsg(*error);
            if (done)
                done(error->isEmpty());
        });
}

void AppDelegate::clearDefaultQQWeiboAccount(std::function<void(bool)> done)
{
    // The members are cleared at once, before the keyring removal has finished.
    tokenKey.clear();
    tokenSecret.clear();
    const QString service = keychainService();
    auto error = std::make_shared<QString>();
    Keychain::runInBackground(
        this,
        [service, names = QStringList{kTokenKey, kTokenSecret}, error] {
            for (const QString &name : names)
                if (const Keychain::Result r = Keychain::remove(service, name); !r.ok && error->isEmpty())
                    *error = r.error;
        },
        [this, error, done = std::move(done)] {
            // The stored nick is removed even when the keyring removal failed.
            platform::UserDefaults::standard().remove(QStringLiteral("qq_user_nick"));
            platform::UserDefaults::standard().synchronize();
            if (!error->isEmpty())
                showErrorMsg(*error);
            if (done)
                done(error->isEmpty());
        });
}

// --- Kaixin001 engine callbacks ---

void AppDelegate::storeCachedOAuthDataForUsername(const QString &data, const QString &username,
                                                  std::function<void()> done)
{
    Q_UNUSED(username);
    // Shared between the background store and its completion, which reads it on the main thread.
    auto result = std::make_shared<Keychain::Result>();
    Keychain::runInBackground(
        this,
        [service = keychainService(), name = kAuthData, data, result] {
            *result = Keychain::store(service, name, data);
        },
        [this, result, done = std::move(done)] {
            if (!result->ok)
                showErrorMsg(result->error);
            auto &center = platform::NotificationCenter::defaultCenter();
            // Both tables are asked to reload even when the store failed.
            center.post(notifications::kReloadSettingsTable);
            center.post(notifications::kReloadShareTable);
            if (done)
                done();
        });
}

platform::Keychain::Entry AppDelegate::kaixinAuthEntry()
{
    return {keychainService(), kAuthData};
}

QString AppDelegate::cachedOAuthDataForUsername(const QString &username)
{
    Q_UNUSED(username);
    // This reads only what memory holds, with no keyring call; not cached or not found gives an
    // empty string.
    const std::optional<Keychain::Result> r = Keychain::cached(keychainService(), kAuthData);
    return r && r->found ? r->value : QString();
}

void AppDelegate::removeCachedOAuthDataForUsername(const QString &username)
{
    Q_UNUSED(username);
    // No completion is given, so the outcome of the removal is not reported.
    Keychain::runInBackground(
        this, [service = keychainService(), name = kAuthData] { Keychain::remove(service, name); }, {},
        Keychain::Input::GoesOn);
}
