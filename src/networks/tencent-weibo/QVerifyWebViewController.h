#pragma once
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <functional>

namespace platform {
class ImageButton;
class NavBar;
class WebPageView;
} // namespace platform

// The Tencent Weibo login: the network's authorisation page for the delegate's request token. When the page
// is sent on to an address whose query carries "oauth_verifier", that load is stopped and the verifier is
// exchanged for an access token, which the delegate stores with the key pair; the nickname follows, both
// tables are told, the screen closes and the share screen runs its row again. A failed exchange stores
// nothing and tells the user. The presenter sets the delegate's key pair and request token first.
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

private:
    void viewDidLoad();
    void exchange(const QString &verifier);

    QPointer<platform::ViewController> m_superVC;
    std::function<void()> m_sendQQWeiboActionAfterDelay;
    bool m_exchanging = false;
};
