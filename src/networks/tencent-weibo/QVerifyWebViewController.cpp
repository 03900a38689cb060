/*
 * Runs the Tencent Weibo OAuth 1 login screen. It loads the authorise page for the delegate's
 * request token, catches the redirect that carries a verifier, exchanges the verifier for an
 * access token, fetches the nickname and has the delegate store the result. The redirect arrives
 * by two routes, a load refused by the gate (redirectReached) or the callback address
 * (callbackReached), and both end in the same request-token check before exchange. The steps run
 * one at a time through m_step. m_exchanging and m_ended stop a second exchange and any step after
 * the screen closes. keepNick commits the nickname last and clears the stored account when that
 * commit fails.
 */
#include "networks/tencent-weibo/QVerifyWebViewController.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "networks/LoginBusyBox.h"
#include "networks/OAuth2Redirect.h"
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
#include "share/hub/SheetChrome.h"

using platform::L;

namespace {
const QString kVerifier = QStringLiteral("oauth_verifier");

// Reads the query still percent-encoded, so an encoded "&" or "=" inside a value does not split
// it.
QString verifierOf(const QUrl &url)
{
    return QWeiboSyncApi::valueForKeyOfQuery(kVerifier, url.query(QUrl::FullyEncoded));
}

QString requestTokenOf(const QUrl &url)
{
    // The token is decoded before comparison, while authorizeUrl sent it encoded, so both sides
    // are compared as plain text.
    return QUrl::fromPercentEncoding(
        QWeiboSyncApi::valueForKeyOfQuery(QStringLiteral("oauth_token"), url.query(QUrl::FullyEncoded))
            .toUtf8());
}
} // namespace

QVerifyWebViewController::QVerifyWebViewController(QWidget *parent) : platform::ViewController(parent)
{
    // The constructor builds the UI and reads the request token at once, so the delegate's
    // tokenKey must be set before construction.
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
    cancelBtn = mToolbar->setRightButton(L("Cancel"), QRect(476, 0, 64, 44),
                                         QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(cancelBtn, L("Cancel"), 14);
    setEscapeButton(cancelBtn);
    connect(cancelBtn, &QAbstractButton::clicked, this, &QVerifyWebViewController::dismiss);

    mWebView = new platform::WebPageView(this);
    mWebView->setObjectName(QStringLiteral("mWebView"));
    mWebView->setGeometry(0, 45, 540, 575);
    // A load whose query holds a verifier is refused by the gate, and that refusal reaches
    // redirectReached.
    mWebView->setNavigationGate(&QVerifyWebViewController::shouldStartLoad);
    connect(mWebView, &platform::WebPageView::navigationRefused, this,
            &QVerifyWebViewController::redirectReached);
    // Nothing is ever loaded from the callback address, whatever the page sends there.
    mWebView->setCallbackPrefix(QWeiboSyncApi::callbackUrl());
    connect(mWebView, &platform::WebPageView::callbackReached, this,
            &QVerifyWebViewController::callbackReached);
    m_busy = new LoginBusyBox(mWebView);
    const AppDelegate *app = AppDelegate::shared();
    // The token is captured once; a request token that changes on the delegate later does not
    // count for this page.
    m_requestToken = app ? app->tokenKey : QString();
    mWebView->load(QWeiboSyncApi::authorizeUrl(m_requestToken));
}

bool QVerifyWebViewController::shouldStartLoad(const QUrl &url)
{
    // Only the presence of a verifier is tested here; the request-token check comes after the
    // refusal.
    return verifierOf(url).isEmpty();
}

void QVerifyWebViewController::dismiss()
{
    m_ended = true;
    // m_step is null when no step runs, and deleting null does nothing.
    delete m_step.data(); // a late reply stores nothing
    dismissModalViewControllerAnimated(true);
}

void QVerifyWebViewController::callbackReached(const QUrl &url)
{
    // A callback after the exchange has started or the screen has closed is ignored, so a second
    // redirect cannot start a second exchange.
    if (m_exchanging || m_ended)
        return;
    const OAuth2Redirect error = OAuth2Redirect::readError(url);
    if (error.kind == OAuth2Redirect::Kind::Refused) {
        dismiss(); // the user said no: nothing to tell
        return;
    }
    if (error.kind == OAuth2Redirect::Kind::Failed) {
        fail(error.errorText.isEmpty() ? L("The login was not completed.") : error.errorText);
        return;
    }
    if (verifierOf(url).isEmpty()) {
        mWebView->setCallbackPrefix(QWeiboSyncApi::callbackUrl()); // the page stays; a later one may bring it
        return;
    }
    redirectReached(url);
}

void QVerifyWebViewController::redirectReached(const QUrl &url)
{
    if (m_exchanging || m_ended)
        return;
    // Only the request token this login fetched may bring a verifier.
    if (m_requestToken.isEmpty() || requestTokenOf(url) != m_requestToken) {
        fail(L("The login could not be verified. Please try again."));
        return;
    }
    exchange(verifierOf(url));
}

void QVerifyWebViewController::fail(const QString &message)
{
    // Not a login: whatever was stored stays, and no screen hears of an account change.
    platform::Alert::show(L("Error"), message, {L("OK")}, 0);
    // fail always ends the screen, so any later reply finds m_ended set.
    dismiss();
}

void QVerifyWebViewController::exchange(const QString &verifier)
{
    AppDelegate *app = AppDelegate::shared();
    if (!app)
        return;
    // Set before the request starts, so a redirect arriving meanwhile is ignored. It is never
    // cleared, so each screen exchanges at most once.
    m_exchanging = true;
    m_busy->showBusy();
    m_step = QWeiboSyncApi::getAccessToken(QWeiboSyncApi::credentials(*app), verifier, this,
                                           [this](const QWeiboSyncApi::Reply &access) {
                                               // A failed exchange ends the login with the step's
                                               // own error text, before anything has been parsed
                                               // into the delegate.
                                               if (!access.ok) {
                                                   fail(access.error);
                                                   return;
                                               }
                                               if (AppDelegate *app = AppDelegate::shared())
                                                   app->parseTokenKeyWithResponse(access.text);
                                               userInfo();
                                           });
}

void QVerifyWebViewController::userInfo()
{
    AppDelegate *app = AppDelegate::shared();
    if (!app)
        return;
    // The pair is stored with the nickname, so that a login cancelled before then stores nothing.
    m_step = QWeiboSyncApi::getUserInfo(
        QWeiboSyncApi::credentials(*app), this, [this](const QWeiboSyncApi::Reply &info) {
            AppDelegate *app = AppDelegate::shared();
            if (!app)
                return;
            // A failed user-info call does not stop the login; it goes on with an empty nickname.
            const QString nick = info.ok ? QWeiboSyncApi::nickFromUserInfo(info.text) : QString();
            // The screen is held through a QPointer because saving may finish after the screen is
            // gone.
            app->saveDefaultKey([self = QPointer<QVerifyWebViewController>(this), nick](bool saved) {
                if (!saved) { // the user has been told
                    if (self)
                        self->dismiss();
                    return;
                }
                // keepNick runs even when the screen has gone, so the nickname and the tables
                // still follow a stored login.
                const bool kept = keepNick(nick);
                if (!self)
                    return;
                // The resume action is copied before dismiss, and it runs only when the nickname
                // was kept.
                const std::function<void()> resume = self->m_sendQQWeiboActionAfterDelay;
                self->dismiss();
                if (resume && kept)
                    resume();
            });
        });
}

bool QVerifyWebViewController::keepNick(const QString &nick)
{
    // Both tables are told on success and after a rollback alike, so their rows show the current
    // binding.
    const auto reloadTables = [] {
        platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
        center.post(notifications::kReloadSettingsTable);
        center.post(notifications::kReloadShareTable);
    };
    QString error;
    const bool kept = platform::UserDefaults::standard().commit(
        {{QStringLiteral("qq_user_nick"), nick.isEmpty() ? QVariant() : QVariant(nick)}}, &error);
    AppDelegate *app = AppDelegate::shared();
    // Without a delegate there is nothing to roll back, so the commit's result is returned as it
    // is.
    if (kept || !app) {
        reloadTables();
        return kept;
    }
    // The token pair comes back out of the keyring; the tables show the login gone once it has.
    app->clearDefaultQQWeiboAccount([reloadTables](bool) { reloadTables(); });
    app->showErrorMsg(AppDelegate::loginNotKeptText(QStringLiteral("Tencent Weibo"), error));
    return false;
}
