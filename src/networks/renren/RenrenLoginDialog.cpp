/*
 * Shows Renren's OAuth 2 login page in a page sheet and turns the page's redirect back into a
 * stored login. `show` builds the dialog, and the constructor loads the page with a fresh state.
 * `redirected` sorts the redirect into refusal, unverified, failure or token, and `end` closes the
 * sheet, with an alert when there is a message. A token starts the session-key exchange, held in
 * `m_step`. `m_done` and `m_step` together make sure that only the first redirect is acted on.
 */
#include "networks/renren/RenrenLoginDialog.h"

#include "networks/LoginBusyBox.h"
#include "networks/OAuth2Redirect.h"
#include "networks/renren/Renren.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/WebPageView.h"
#include "share/hub/SheetChrome.h"

using platform::L;

const QString RenrenLoginDialog::kPermissions =
    QStringLiteral("photo_upload publish_feed status_update operate_like");

RenrenLoginDialog *RenrenLoginDialog::show(platform::ViewController *presenter,
                                           const QStringList &permissions, std::function<void()> completed)
{
    // The dialog is returned even when presenting yields no sheet; only the frame is skipped then.
    auto *dialog = new RenrenLoginDialog(permissions, std::move(completed));
    if (platform::Sheet *sheet =
            presenter->presentModalViewController(dialog, platform::SheetStyle::PageSheet))
        sheet->setContainerFrame(platform::Sheet::kSheetFrame);
    return dialog;
}

RenrenLoginDialog::RenrenLoginDialog(const QStringList &permissions, std::function<void()> completed)
    : m_completed(std::move(completed))
{
    resize(540, 620);
    setAccessibleName(L("Renren"));
    SheetChrome::fill(this, Qt::white);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("Renren"), this);
    m_cancel = bar->setLeftButton(L("Cancel"), QRect(0, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(m_cancel, L("Cancel"), 14);
    setEscapeButton(m_cancel);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // Setting `m_done` first makes any redirect that still arrives return at once in
        // `redirected`.
        m_done = true;
        // `m_step` is a QPointer, so `data()` is null when no exchange runs or it has already
        // gone, and deleting null does nothing.
        delete m_step.data(); // a late reply stores nothing
        dismissModalViewControllerAnimated(true);
    });

    m_web = new platform::WebPageView(this);
    m_web->setObjectName(QStringLiteral("renrenLoginPage"));
    m_web->setGeometry(0, 45, 540, 575);
    // Navigation to an address that starts with the redirect URI raises `callbackReached` instead
    // of loading.
    m_web->setCallbackPrefix(Renren::redirectUri());
    connect(m_web, &platform::WebPageView::callbackReached, this, &RenrenLoginDialog::redirected);
    m_busy = new LoginBusyBox(m_web);
    // A new state for each dialog; `OAuth2Redirect::read` compares the redirect's state with it
    // and reports Unverified on a mismatch.
    m_state = OAuth2Redirect::newState();
    m_web->load(Renren().authorizationUrl(permissions, m_state));
}

void RenrenLoginDialog::redirected(const QUrl &url)
{
    // Once the dialog has ended, or while an exchange is running, any further redirect is ignored.
    if (m_done || m_step)
        return;
    const OAuth2Redirect answer = OAuth2Redirect::read(url, m_state);
    switch (answer.kind) {
    case OAuth2Redirect::Kind::Refused:
        // An empty message makes `end` close the sheet without an alert.
        end(QString());
        return;
    case OAuth2Redirect::Kind::Unverified:
        end(L("The login could not be verified. Please try again."));
        return;
    case OAuth2Redirect::Kind::Failed:
        // Falls back to a generic text when the page sent no error text of its own.
        end(answer.errorText.isEmpty() ? L("The login was not completed.") : answer.errorText);
        return;
    case OAuth2Redirect::Kind::Token:
        break;
    }
    m_busy->showBusy();
    // The QPointer clears itself when the request goes, so `isExchanging` turns false without any
    // further bookkeeping.
    m_step = Renren::logInWithToken(answer.accessToken, answer.expiresIn, this,
                                    [this](const SignedRequest::Reply &reply) {
                                        if (!reply.ok) {
                                            end(reply.error);
                                            return;
                                        }
                                        m_done = true;
                                        // The callback is moved into a local before the dismissal,
                                        // so `m_completed` is left empty and the callback can run
                                        // at most once.
                                        std::function<void()> completed = std::move(m_completed);
                                        dismissModalViewControllerAnimated(true);
                                        if (completed)
                                            completed();
                                    });
}

void RenrenLoginDialog::end(const QString &message)
{
    // Marked done before the alert, so a redirect arriving while the alert is up is ignored.
    m_done = true;
    if (!message.isEmpty())
        platform::Alert::show(L("Error"), message, {L("OK")}, 0);
    dismissModalViewControllerAnimated(true);
}
