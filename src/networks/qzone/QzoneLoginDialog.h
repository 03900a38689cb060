#pragma once
#include "platform/ui/ViewController.h"

#include <QUrl>

class QzoneSession;

namespace platform {
class ImageButton;
class WebPageView;
} // namespace platform

// The Qzone login page in a sheet: a bar with Cancel over the web page. The page's redirect to the
// session's callback address closes the sheet and hands the address to the session; Cancel closes it as a
// cancelled login; a page that cannot be loaded at all closes it as no network. It reports once.
class QzoneLoginDialog : public platform::ViewController {
    Q_OBJECT
public:
    QzoneLoginDialog(QzoneSession *session, const QUrl &page, QWidget *parent = nullptr);

    platform::WebPageView *mWebView = nullptr;
    platform::ImageButton *cancelBtn = nullptr;

    // What the page's redirect does; public for the tests that reach the address without the page.
    void redirectReached(const QUrl &url);
    void cancel();
    // The session is going: close without a report.
    void closeWithoutReport();

private:
    void pageLoaded(bool ok);
    bool close();

    QzoneSession *m_session;
    bool m_done = false;
    bool m_pageShown = false;
};
