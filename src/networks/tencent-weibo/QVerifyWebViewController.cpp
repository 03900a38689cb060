#include "networks/tencent-weibo/QVerifyWebViewController.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "networks/tencent-weibo/QWeiboSyncApi.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Localized.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/WebPageView.h"
#include "share/SheetChrome.h"

using platform::L;

namespace {
const QString kVerifier = QStringLiteral("oauth_verifier");

QString verifierOf(const QUrl &url)
{
    return QWeiboSyncApi::valueForKeyOfQuery(kVerifier, url.query(QUrl::FullyEncoded));
}
} // namespace

QVerifyWebViewController::QVerifyWebViewController(QWidget *parent) : platform::ViewController(parent)
{
    viewDidLoad();
}

void QVerifyWebViewController::setSuperVC(platform::ViewController *vc,
                                          std::function<void()> sendQQWeiboActionAfterDelay)
{
    m_superVC = vc;
    m_sendQQWeiboActionAfterDelay = std::move(sendQQWeiboActionAfterDelay);
}

void QVerifyWebViewController::viewDidLoad()
{
    resize(540, 620);
    SheetChrome::fill(this, QColor(54, 54, 54));

    mToolbar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("Connect to Tencent Weibo"), this);
    mToolbar->titleLabel()->setGeometry(70, 0, 400, 45);
    cancelBtn = mToolbar->setRightButton(QRect(476, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(cancelBtn, L("Cancel"), 14);
    connect(cancelBtn, &QAbstractButton::clicked, this, &QVerifyWebViewController::dismiss);

    mWebView = new platform::WebPageView(this);
    mWebView->setObjectName(QStringLiteral("mWebView"));
    mWebView->setGeometry(0, 45, 540, 575);
    mWebView->setNavigationGate(&QVerifyWebViewController::shouldStartLoad);
    connect(mWebView, &platform::WebPageView::navigationRefused, this,
            [this](const QUrl &url) { exchange(verifierOf(url)); });
    const AppDelegate *app = AppDelegate::shared();
    mWebView->load(QWeiboSyncApi::authorizeUrl(app ? app->tokenKey : QString()));
}

bool QVerifyWebViewController::shouldStartLoad(const QUrl &url)
{
    return verifierOf(url).isEmpty();
}

void QVerifyWebViewController::dismiss()
{
    dismissModalViewControllerAnimated(true);
}

void QVerifyWebViewController::exchange(const QString &verifier)
{
    AppDelegate *app = AppDelegate::shared();
    if (m_exchanging || !app)
        return;
    m_exchanging = true;
    QPointer<QVerifyWebViewController> self(this);
    const QWeiboSyncApi::Reply access =
        QWeiboSyncApi::getAccessToken(QWeiboSyncApi::credentials(*app), verifier);
    if (!access.ok) {
        // Not a login: whatever was stored stays, and no screen hears of an account change.
        platform::Alert::show(L("Error"), access.error, {L("OK")}, 0);
        if (self)
            dismiss();
        return;
    }
    app->parseTokenKeyWithResponse(access.text);
    if (!app->saveDefaultKey()) { // the user has been told
        if (self)
            dismiss();
        return;
    }
    const QWeiboSyncApi::Reply info = QWeiboSyncApi::getUserInfo(QWeiboSyncApi::credentials(*app));
    const QString nick = info.ok ? QWeiboSyncApi::nickFromUserInfo(info.text) : QString();
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (nick.isEmpty())
        defaults.remove(QStringLiteral("qq_user_nick"));
    else
        defaults.setValue(QStringLiteral("qq_user_nick"), nick);
    defaults.synchronize();

    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    center.post(notifications::kReloadSettingsTable);
    center.post(notifications::kReloadShareTable);
    if (!self)
        return;
    const std::function<void()> resume = m_sendQQWeiboActionAfterDelay;
    dismiss();
    if (resume)
        resume();
}
