#pragma once
#include "platform/store/Keychain.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;
class Accounts;
class Themes;
class ThemeFont;
class KxEngine;

namespace platform {
class HttpQueue;
class NavigationController;
} // namespace platform

// The application's global state and the helpers every screen reaches through it.
// There is exactly one, made by main() and reached with AppDelegate::shared().
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    static AppDelegate *shared();

    // Start-up sequence.
    void applicationDidFinishLaunching();

    // --- The global state (fields keep their given names) ---
    int imageFrom = 0; // 0 camera, 1 photo library, 2 saved-GIF grid
    bool gifChanged = false;
    std::atomic<bool> LOMO_CHANGED{false};
    std::unique_ptr<Accounts> mDefaultAccount;
    QString mCurrentUserOAuthToken;
    QString mCurrentUserOAuthTokenSecret;
    QPointer<QWidget> activityView; // the busy box's overlay while it is up
    QPointer<QWidget> errorMsgView; // the toast's overlay while it is up
    QStringList waitingToasts;      // asked for while a toast is up; shown in turn
    QPointer<QWidget> mLoadingView; // the busy box
    QPointer<QLabel> activityLabel; // the busy box's text line
    QWidget *mMainWin = nullptr;    // owned
    int mTextviewInsertLocation = 0;
    std::unique_ptr<Themes> mDefaultTheme;
    std::unique_ptr<ThemeFont> mThemeFont;
    QVariantMap mDictSinaToEmoji;
    QPointer<QWidget> mComposeWeiboVC; // nothing sets it
    QImage mOrgSelectedImage;
    bool autoRotateEnabled = false;
    QPointer<QWidget> mEmotionInputView;                 // nothing sets it
    std::unique_ptr<platform::HttpQueue> mDownloadQueue; // avatar downloads
    QString appKey, appSecret, tokenKey, tokenSecret, verifier, response;
    // The Kaixin001 login engine (created by the Kaixin001 module; shared_ptr so this header needs no
    // complete type).
    std::shared_ptr<KxEngine> _engine;
    QPointer<QObject> _kxClient; // the Kaixin001 user-name lookup in flight
    QPointer<QWidget> mAdBannerView;
    int appFrom = 0;
    platform::NavigationController *navigationController = nullptr;

    KxEngine *engine() const { return _engine.get(); }
    // Makes the Kaixin001 engine at the end of start-up; set by main() (the engine lives in a module above
    // this one). Without one, no engine is made.
    using KaixinEngineFactory = std::function<std::shared_ptr<KxEngine>(AppDelegate *, const QString &scope)>;
    static void setKaixinEngineFactory(KaixinEngineFactory factory);

    // Keychain service of the Tencent Weibo and Kaixin001 entries (the account is the entry's name):
    // the setting "keychain/service", default "MirvoGif_HD".
    static QString keychainService();

    // --- Operations ---
    QString platform() const;
    virtual void loadEmotions();
    // The keyring calls below run in the background (platform::Keychain::runInBackground), and `done` gets
    // the outcome on the main thread afterwards, while this delegate lives.
    // Forgets the Sina Weibo account; false (and the user told) when the keyring could not remove the
    // secrets: the account stays bound then.
    void clearDefaultWeiboAccount(std::function<void(bool)> done = {});
    // Forgets the Tencent Weibo login; false (and the user told) when the keyring refused.
    void clearDefaultQQWeiboAccount(std::function<void(bool)> done = {});
    virtual void createDirIfNotExists();
    virtual void loadDefaultWeiboAccount();
    virtual void loadTheme();
    // Stores a freshly logged-in Sina Weibo account whole: its profile archive, its secrets in the keyring
    // (replacing any of its login id) and its record in the user defaults. False (and the user told) when one
    // could not be written; nothing new stays then.
    void saveAccountInfo(const Accounts &account, std::function<void(bool)> done);
    // What the user reads when a login just made is not kept (its record could not be written, so its
    // secrets came back out of the keyring): the network's name (untranslated) and the reason.
    static QString loginNotKeptText(const QString &network, const QString &reason);
    virtual void loadDefaultKey();
    void parseTokenKeyWithResponse(const QString &response);
    // Stores the four Tencent Weibo values (an empty one removes its entry); false (and the user told)
    // when the keyring refused one.
    void saveDefaultKey(std::function<void(bool)> done);
    // Kaixin001 engine callbacks; the user name is not used. The store tells the user of a refusal and asks
    // the tables to reload before `done`. The cached data is what memory holds of the keyring's entry
    // (kaixinAuthEntry), which a screen reads before it asks.
    void storeCachedOAuthDataForUsername(const QString &data, const QString &username,
                                         std::function<void()> done = {});
    QString cachedOAuthDataForUsername(const QString &username);
    static platform::Keychain::Entry kaixinAuthEntry();
    void removeCachedOAuthDataForUsername(const QString &username);

    // Feedback overlays (safe from any thread; views change on the main thread, in the order of the calls).
    void showErrorMsg(const QString &text);
    void showSmallErrorMsg(const QString &text);
    void ShowActivityViewWith(const QString &text);
    void HideActivityView();
    // Text utilities (any thread).
    static int sinaCountWord(const QString &text);
    static QString urlEncode(const QString &text);

private:
    void dismissErrorView();
    // The rest of saveAccountInfo once the secrets are in the keyring: the defaults and the profile.
    void keepAccountRecord(const Accounts &account, const std::array<std::optional<QString>, 3> &before,
                           const QString &archive, const QString &staged,
                           const std::function<void(bool)> &done);
    void doneFadeErrorMsg();
    void createActivityView();
    void ThreadedShowActivityViewWith(const QString &text);
    void ThreadedShowErrorMsg(const QString &text);
    void ThreadedShowSmallErrorMsg(const QString &text);
};
