#pragma once
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QStringList>
#include <functional>

class LoginBusyBox;

namespace platform {
class HttpRequest;
class ImageButton;
class WebPageView;
} // namespace platform

// The Renren login: the network's OAuth 2 page (response type token) in a sheet under a bar with Cancel.
// The page's own redirect back (never one from a frame inside it) is caught before it loads; when it
// carries this login's state, its token is traded for the session key behind a busy box and the login
// stored (Renren::logInWithToken), the sheet closes and `completed` runs. Cancel closes the sheet at any
// step and stores nothing; so does a refusal on the page, quietly. Any other end (an error from the page, a
// redirect without this login's state, a failed or timed-out session-key call, the keyring) is shown to the
// user and stores nothing. Main thread only.
class RenrenLoginDialog : public platform::ViewController {
    Q_OBJECT
public:
    static const QString kPermissions; // "photo_upload publish_feed status_update operate_like"

    // Presents the dialog from `presenter` as a page sheet at the sheet frame (the caller has checked that
    // Renren is set up).
    static RenrenLoginDialog *show(platform::ViewController *presenter, const QStringList &permissions,
                                   std::function<void()> completed);

    platform::WebPageView *webView() const { return m_web; }
    platform::ImageButton *cancelButton() const { return m_cancel; }
    // The state this login's page was asked with.
    QString state() const { return m_state; }
    bool isExchanging() const { return !m_step.isNull(); }

    // What the page's redirect does; public for the tests that reach the address without the page.
    void redirected(const QUrl &url);

private:
    RenrenLoginDialog(const QStringList &permissions, std::function<void()> completed);
    void end(const QString &message);

    platform::WebPageView *m_web = nullptr;
    platform::ImageButton *m_cancel = nullptr;
    LoginBusyBox *m_busy = nullptr;
    QPointer<platform::HttpRequest> m_step;
    std::function<void()> m_completed;
    QString m_state;
    bool m_done = false;
};
