#pragma once
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <functional>

class LoginBusyBox;

namespace platform {
class HttpRequest;
class ImageButton;
class NavBar;
class WebPageView;
} // namespace platform

// The Tencent Weibo login: the network's authorisation page for the delegate's request token. When the page
// itself (not a frame inside it) is sent on to an address whose query carries "oauth_verifier" and this
// login's request token, that load is stopped and the verifier is exchanged for an access token; the
// nickname follows, the delegate stores the key and token pairs, both tables are told, the screen closes
// and the share screen runs its row again. The steps run behind a busy box over the page, Cancel ends the
// login at any step and nothing is stored; a failed or timed-out exchange, or a verifier for another
// request token, stores nothing and tells the user. Nothing is loaded from the callback address. The
// presenter sets the delegate's key pair and request token first.
class QVerifyWebViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit QVerifyWebViewController(QWidget *parent = nullptr);

    // The screen that presented the login, and what that screen runs after a completed one (the share screen
    // only).
    void setSuperVC(platform::ViewController *vc, std::function<void()> sendQQWeiboActionAfterDelay = {});
    platform::ViewController *superVC() const { return m_superVC; }

    platform::NavBar *mToolbar = nullptr;
    platform::ImageButton *cancelBtn = nullptr;
    platform::WebPageView *mWebView = nullptr;

    // Cancel: closes the screen; nothing is stored.
    void dismiss();
    // The load gate: false for an address whose query carries a verifier.
    static bool shouldStartLoad(const QUrl &url);

    // What the page's refused load does; public for the tests that reach the address without the page.
    void redirectReached(const QUrl &url);
    // The page sent the browser to the callback address, which is never loaded: a verifier is exchanged as
    // above, a refusal ("error=access_denied") closes the login quietly, another error closes it with a
    // message, and an address with neither leaves the page as it was.
    void callbackReached(const QUrl &url);
    bool isExchanging() const { return m_exchanging; }

private:
    void viewDidLoad();
    void exchange(const QString &verifier);
    void userInfo();
    // Stores the nickname beside the stored token pair; when it cannot be kept, the pair goes again and the
    // user is told. Whether the login is kept.
    static bool keepNick(const QString &nick);
    void fail(const QString &message);

    QPointer<platform::ViewController> m_superVC;
    std::function<void()> m_sendQQWeiboActionAfterDelay;
    QString m_requestToken;
    LoginBusyBox *m_busy = nullptr;
    QPointer<platform::HttpRequest> m_step;
    bool m_exchanging = false;
    bool m_ended = false;
};
