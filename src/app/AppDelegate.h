#pragma once
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>

class QWidget;
class QThreadPool;
class Accounts;
class Themes;
class ThemeFont;
class KxEngine;

namespace platform {
class NavigationController;
}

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

    // --- Part of the global state (fields keep their given names) ---
    int imageFrom = 0;            // 0 camera, 1 photo library, 2 saved-GIF grid
    bool gifChanged = false;
    std::atomic<bool> LOMO_CHANGED{false};
    std::unique_ptr<Accounts> mDefaultAccount;
    QString mCurrentUserOAuthToken;
    QString mCurrentUserOAuthTokenSecret;
    QPointer<QWidget> activityView;
    QPointer<QWidget> errorMsgView;
    QPointer<QWidget> mLoadingView;
    QPointer<QWidget> activityLabel;
    QWidget *mMainWin = nullptr; // owned
    int mTextviewInsertLocation = 0;
    std::unique_ptr<Themes> mDefaultTheme;
    std::unique_ptr<ThemeFont> mThemeFont;
    QVariantMap mDictSinaToEmoji;
    QPointer<QWidget> mComposeWeiboVC; // nothing sets it
    QImage mOrgSelectedImage;
    bool autoRotateEnabled = false;
    QPointer<QWidget> mEmotionInputView; // nothing sets it
    std::unique_ptr<QThreadPool> mDownloadQueue;
    QString appKey, appSecret, tokenKey, tokenSecret, verifier, response;
    std::unique_ptr<KxEngine> _engine;
    QPointer<QObject> _kxClient; // the Kaixin001 user-name lookup in flight
    QPointer<QWidget> mAdBannerView;
    int appFrom = 0;
    platform::NavigationController *navigationController = nullptr;

    KxEngine *engine() const { return _engine.get(); }

    // --- Operations ---
    QString platform() const;
    void loadEmotions();
    void clearDefaultWeiboAccount();
    void clearDefaultQQWeiboAccount();
    void createDirIfNotExists();
    void loadDefaultWeiboAccount();
    void loadTheme();
    // Stores a freshly logged-in Sina Weibo account; false (and the user told) when the keyring refused it.
    bool saveAccountInfo(const Accounts &account);
    void loadDefaultKey();
    void parseTokenKeyWithResponse(const QString &response);
    void saveDefaultKey();
    void storeCachedOAuthDataForUsername(const QString &data, const QString &username);
    QString cachedOAuthDataForUsername(const QString &username);
    void removeCachedOAuthDataForUsername(const QString &username);

    // Feedback overlays and text utilities (safe from any thread).
    void showErrorMsg(const QString &text);
    void showSmallErrorMsg(const QString &text);
    void ShowActivityViewWith(const QString &text);
    void HideActivityView();
    static int sinaCountWord(const QString &text);
    static QString urlEncode(const QString &text);
};
