#pragma once
#include "platform/ui/ViewController.h"

#include <QUrl>

class LoginBusyBox;
class QzoneSession;

namespace platform {
class ImageButton;
class WebPageView;
} // namespace platform

// The Qzone login page in a sheet: a bar with Cancel over the web page. The page's redirect to the
// session's callback address is handed to the session, and the sheet shows a busy box until the session
// closes it at the end of the login; Cancel closes it as a cancelled login at any step; a page that cannot
// be loaded at all closes it as no network. It reports once.
class QzoneLoginDialog : public platform::ViewController {
    Q_OBJECT
public:
    QzoneLoginDialog(QzoneSession *session, const QUrl &page, QWidget *parent = nullptr);

    platform::WebPageView *mWebView = nullptr;
    platform::ImageButton *cancelBtn = nullptr;

    // What the page's redirect does; public for the tests that reach the address without the page.
    void redirectReached(const QUrl &url);
    void cancel();
    // The session is going, or its login is over: close without a report.
    void closeWithoutReport();
    QzoneSession *session() const { return m_session; }

private:
    void pageLoaded(bool ok);
    bool close();

    QzoneSession *m_session;
    LoginBusyBox *m_busy = nullptr;
    bool m_done = false;
    bool m_redirected = false;
    bool m_pageShown = false;
};
