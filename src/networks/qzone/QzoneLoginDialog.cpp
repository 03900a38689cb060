/*
 * Shows the Qzone login page in a sheet and passes the page's first redirect to the callback
 * address on to the session. `close` is the single gate for every ending: only its first call
 * closes the sheet, so cancel, load failure and `closeWithoutReport` report at most once between
 * them. `closeWithoutReport` clears the session pointer first, so a close that comes from the
 * session never reports back to it.
 */
#include "networks/qzone/QzoneLoginDialog.h"

#include "networks/LoginBusyBox.h"
#include "networks/qzone/QzoneSession.h"
#include "platform/store/Localized.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/WebPageView.h"
#include "share/hub/SheetChrome.h"

#include <QPointer>
#include <QTimer>

using platform::L;

QzoneLoginDialog::QzoneLoginDialog(QzoneSession *session, const QUrl &page, QWidget *parent)
    : platform::ViewController(parent), m_session(session)
{
    resize(540, 620);
    SheetChrome::fill(this, QColor(54, 54, 54));
    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("Qzone"), this);
    cancelBtn =
        bar->setLeftButton(L("Cancel"), QRect(0, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(cancelBtn, L("Cancel"), 13);
    setEscapeButton(cancelBtn);
    connect(cancelBtn, &QAbstractButton::clicked, this, &QzoneLoginDialog::cancel);

    mWebView = new platform::WebPageView(this);
    mWebView->setObjectName(QStringLiteral("mWebView"));
    // Sits just under the 44-pixel bar and fills the rest of the 620-pixel height (45 + 575).
    mWebView->setGeometry(0, 45, 540, 575);
    mWebView->setCallbackPrefix(QzoneSession::redirectUri());
    connect(mWebView, &platform::WebPageView::callbackReached, this, &QzoneLoginDialog::redirectReached);
    connect(mWebView, &platform::WebPageView::loadFinished, this, &QzoneLoginDialog::pageLoaded);
    m_busy = new LoginBusyBox(mWebView);
    mWebView->load(page);
}

bool QzoneLoginDialog::close()
{
    // Returns false when the dialog is already closed, so callers report only on the first close.
    if (m_done)
        return false;
    m_done = true;
    // Dismisses only while the dialog is inside a sheet; the flag is set either way.
    if (containingSheet())
        dismissModalViewControllerAnimated(true);
    return true;
}

void QzoneLoginDialog::redirectReached(const QUrl &url)
{
    // Only the first redirect counts, and only while the dialog is open and still has a session.
    if (m_done || m_redirected || !m_session)
        return;
    m_redirected = true;
    m_busy->showBusy();
    m_session->loginWithRedirect(url);
}

void QzoneLoginDialog::cancel()
{
    if (close() && m_session)
        m_session->loginCancelled();
}

void QzoneLoginDialog::closeWithoutReport()
{
    m_session = nullptr;
    close();
}

void QzoneLoginDialog::pageLoaded(bool ok)
{
    if (ok) {
        m_pageShown = true;
        return;
    }
    // Only a failure before any page has loaded counts as no network.
    if (m_pageShown)
        return; // a later page of the login failed: the user can still cancel
    // A refused redirect to the callback also ends the load; its report comes first.
    QTimer::singleShot(0, this, [this] {
        if (!m_redirected && close() && m_session)
            m_session->loginPageFailed();
    });
}
