/*
 * Shows the login sheet. Construction builds the view and at once asks the engine for a request
 * token, then loads the authorisation page in a web view whose callback redirects come to
 * callbackReached. A verifier arrives either from that redirect, checked against the request
 * token, or from a six-digit PIN copied to the clipboard while the sheet is shown. gotPin runs the
 * access-token exchange. m_exchanging, m_finished and m_step allow one exchange at a time and only
 * one ending: success, denial, error or Cancel. A blocker with a spinner fades in during token
 * steps and page loads.
 */
#include "networks/kaixin/OAuthController.h"

#include "app/NotificationNames.h"
#include "networks/OAuth2Redirect.h"
#include "networks/kaixin/KxEngine.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/Spinner.h"
#include "platform/ui/WebPageView.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QUrlQuery>

using platform::L;

namespace {
constexpr QRect kWebFrame{0, 44, 540, 576};
} // namespace

// Returns null when there is no engine or it is already authorised, so no sheet opens when there
// is nothing to enter.
OAuthController *OAuthController::controllerToEnterCredentialsWithEngine(std::shared_ptr<KxEngine> engine)
{
    if (!credentialEntryRequiredWithEngine(engine.get()))
        return nullptr;
    return new OAuthController(std::move(engine));
}

bool OAuthController::credentialEntryRequiredWithEngine(KxEngine *engine)
{
    return engine && !engine->isAuthorized();
}

OAuthController::OAuthController(std::shared_ptr<KxEngine> engine, QWidget *parent)
    : platform::ViewController(parent), _engine(std::move(engine))
{
    loadView();
    loadAuthorisationPage();
}

OAuthController::~OAuthController() = default;

// True only for exactly six ASCII digits: "123456" passes, while "12345a" and "1234567" do not.
bool OAuthController::isPin(const QString &text)
{
    if (text.size() != 6)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Returns the text after the first match of the needle, up to the next '&' or the end,
// percent-decoded. For example, "?oauth_verifier=ab%20c&k=1" gives "ab c"; a missing needle gives
// an empty string.
QString OAuthController::getStringFromUrlNeedle(const QString &url, const QString &needle)
{
    const int at = url.indexOf(needle);
    if (at < 0)
        return {};
    const int start = at + needle.size();
    const int end = url.indexOf(QLatin1Char('&'), start);
    return QUrl::fromPercentEncoding(url.mid(start, end < 0 ? -1 : end - start).toUtf8());
}

void OAuthController::loadView()
{
    resize(540, 620);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    _webView = new platform::WebPageView(this);
    _webView->setGeometry(kWebFrame);
    _webView->setCallbackPrefix(KxEngine::callbackUrl());
    _webView->setHeldFormPostMarker(QStringLiteral("cancel="));
    connect(_webView, &platform::WebPageView::loadStarted, this, &OAuthController::webViewDidStartLoad);
    connect(_webView, &platform::WebPageView::loadFinished, this, &OAuthController::webViewDidFinishLoad);
    connect(_webView, &platform::WebPageView::callbackReached, this, &OAuthController::callbackReached);
    connect(_webView, &platform::WebPageView::formPostHeld, this, [this](const QString &body) {
        // A held form post whose body carries "cancel=" counts as the user refusing on the page.
        if (body.contains(QStringLiteral("cancel=")))
            denied();
    });
    connect(_webView, &platform::WebPageView::navigationAccepted, this, [this](const QUrl &, bool byUser) {
        // Only navigations the user starts dim the page; webViewDidFinishLoad restores it.
        if (byUser)
            setWebViewAlpha(0.1); // until the next page has loaded
    });

    // The page's transparency: a veil of the background over it that lets clicks through.
    m_veil = new QWidget(this);
    m_veil->setGeometry(kWebFrame);
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_veil->setAutoFillBackground(true);
    m_veil->hide();

    _navBar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("用户授权"), this);
    m_cancelBtn =
        _navBar->setRightButton(L("Cancel"), QRect(476, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(m_cancelBtn, L("Cancel"), 13);
    m_cancelBtn->setAccessibleName(L("Cancel"));
    setEscapeButton(m_cancelBtn);
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &OAuthController::cancel);

    _blockerView = new QWidget(this);
    _blockerView->setObjectName(QStringLiteral("blockerView"));
    _blockerView->setAttribute(Qt::WA_StyledBackground);
    _blockerView->setStyleSheet(
        QStringLiteral("#blockerView { background: rgba(0, 0, 0, 204); border-radius: 10px; }"));
    _blockerView->setGeometry(0, 0, 100, 60);
    // kWebFrame's centre is (269, 331), so the 100×60 box starts at (220, 302), roughly centred
    // over the page.
    _blockerView->move(kWebFrame.center() - QPoint(49, 29));
    auto *label = new platform::Label(L("Please Wait…"), _blockerView);
    label->setGeometry(0, 3, 100, 19);
    label->setAlignment(Qt::AlignCenter);
    // Bold 15, smaller where the desktop's font is wider than the box.
    int pixels = 15;
    // Shrinks one step at a time down to 9 while the text is wider than 96 px, which leaves a
    // margin inside the 100 px box.
    while (pixels > 9 && QFontMetrics(platform::boldFont(pixels)).horizontalAdvance(label->text()) > 96)
        --pixels;
    label->setFont(platform::boldFont(pixels));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto *spinner = new platform::Spinner(_blockerView);
    spinner->setGeometry(40, 30, 20, 20);
    spinner->startAnimating();
    m_blockerOpacity = new QGraphicsOpacityEffect(_blockerView);
    // The blocker starts invisible; only fadeBlocker shows it.
    m_blockerOpacity->setOpacity(0.0);
    _blockerView->setGraphicsEffect(m_blockerOpacity);
    _blockerView->setAccessibleName(L("Please Wait…"));
}

void OAuthController::loadAuthorisationPage()
{
    if (!_engine)
        return;
    startStep();
    // m_step holds the running request so that Cancel can delete it, and so that gotPin waits for
    // it to end.
    m_step = _engine->requestRequestToken(this, [this](const SignedRequest::Reply &reply) {
        endStep();
        if (!reply.ok && reply.status == 0) { // nothing came back: no page to show
            endWithError(reply.error);
            return;
        }
        // A reply that did come back but failed is shown, and the page loads anyway.
        if (!reply.ok)
            platform::Alert::show(L("Error"), reply.error, {L("OK")}, 0);
        // Without a token the page shows the network's own answer; Cancel is the way out.
        _webView->load(_engine->authorizeURLRequest());
    });
}

void OAuthController::startStep()
{
    _webView->setEnabled(false);
    fadeBlocker(1.0);
}

void OAuthController::endStep()
{
    // Clearing m_step lets gotPin go ahead and leaves Cancel nothing to delete.
    m_step = nullptr;
    _webView->setEnabled(true);
    fadeBlocker(0.0);
}

void OAuthController::endWithError(const QString &message)
{
    // Set before the alert, so redirects or clipboard changes during the alert do nothing.
    m_finished = true;
    platform::Alert::show(L("Error"), message, {L("OK")}, 0);
    emit failed();
    closeAfter(0);
}

double OAuthController::blockerAlpha() const
{
    return m_blockerOpacity->opacity();
}

void OAuthController::setWebViewAlpha(double alpha)
{
    m_webViewAlpha = alpha;
    QPalette pal = m_veil->palette();
    // The veil is the inverse of the alpha: 1.0 hides it, 0.1 gives it alpha int(255 × 0.9) = 229,
    // nearly white, and 0.0 covers the page fully.
    pal.setColor(QPalette::Window, QColor(255, 255, 255, int(255 * (1.0 - alpha))));
    m_veil->setPalette(pal);
    m_veil->setVisible(alpha < 1.0);
    // The veil goes over the web view, and the bar and blocker go above the veil.
    m_veil->raise();
    _navBar->raise();
    _blockerView->raise();
}

void OAuthController::fadeBlocker(double alpha)
{
    // Each call animates from the current opacity to the new end value; the animation deletes
    // itself when it stops.
    auto *anim = new QPropertyAnimation(m_blockerOpacity, "opacity", this);
    anim->setDuration(platform::Animation::duration(300));
    anim->setEndValue(alpha);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void OAuthController::webViewDidStartLoad()
{
    fadeBlocker(1.0);
}

void OAuthController::webViewDidFinishLoad()
{
    fadeBlocker(0.0);
    // A page that is still loading keeps the veil fully opaque.
    setWebViewAlpha(_webView->isLoading() ? 0.0 : 1.0);
}

void OAuthController::callbackReached(const QUrl &url)
{
    const OAuth2Redirect error = OAuth2Redirect::readError(url);
    // A refusal in the redirect ends as a denial; a failure ends with an error only when no
    // exchange is running and nothing has ended yet.
    if (error.kind == OAuth2Redirect::Kind::Refused) {
        denied();
        return;
    }
    if (error.kind == OAuth2Redirect::Kind::Failed) {
        if (!m_exchanging && !m_finished)
            endWithError(error.errorText.isEmpty() ? L("The login was not completed.") : error.errorText);
        return;
    }
    const QString verifier =
        getStringFromUrlNeedle(url.toString(QUrl::FullyEncoded), QStringLiteral("oauth_verifier="));
    if (verifier.isEmpty()) {
        _webView->setCallbackPrefix(KxEngine::callbackUrl()); // a later redirect may still bring one
        return;
    }
    // Only the request token this screen fetched may bring a verifier.
    const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    // This guard must come before the token check: requestAccessToken clears the request token, so
    // a duplicate redirect during the exchange would otherwise end the login with an error.
    if (m_exchanging || m_finished)
        return;
    // A redirect carrying any other token fails, for example one from a page loaded before a newer
    // request token replaced it.
    if (!_engine || _engine->requestToken().isEmpty() || token != _engine->requestToken()) {
        endWithError(L("The login could not be verified. Please try again."));
        return;
    }
    gotPin(verifier);
}

void OAuthController::viewDidAppear(bool)
{
    // The clipboard is watched only while the sheet is shown; UniqueConnection keeps repeated
    // appearances from connecting twice.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &OAuthController::pasteboardChanged,
            Qt::UniqueConnection);
}

void OAuthController::viewWillDisappear(bool)
{
    disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
               &OAuthController::pasteboardChanged);
}

void OAuthController::pasteboardChanged()
{
    // A clipboard PIN is not checked against the request token; being six digits is enough.
    const QString text = QGuiApplication::clipboard()->text();
    if (isPin(text))
        gotPin(text);
}

void OAuthController::gotPin(const QString &pin)
{
    // One exchange per screen, whether the redirect or the clipboard brings the verifier first.
    if (m_exchanging || m_finished || !_engine || m_step)
        return;
    m_exchanging = true;
    _engine->setPin(pin);
    startStep();
    m_step = _engine->requestAccessToken(this, [this](const SignedRequest::Reply &reply) {
        // Cleared on every reply, so after a failure the fresh page and a later verifier can start
        // another exchange.
        m_exchanging = false;
        endStep();
        if (!reply.ok && reply.status == 0) {
            endWithError(reply.error);
            return;
        }
        if (!reply.ok) {
            platform::Alert::show(L("Error"), reply.error, {L("OK")}, 0);
            // The request token is spent: a new one and its page let the user try again.
            _webView->setCallbackPrefix(KxEngine::callbackUrl());
            loadAuthorisationPage();
            return;
        }
        // m_finished is set before anything else, so no redirect or PIN after success can start a
        // new exchange. The name lookup is asked for before the one-second close, and the share
        // screen's notification is posted last.
        m_finished = true;
        emit authenticatedWithUsername(_engine->username());
        auto &center = platform::NotificationCenter::defaultCenter();
        center.post(notifications::kSaveKXName);
        closeAfter(1000);
        center.post(notifications::kPopKXSend);
    });
}

void OAuthController::denied()
{
    // A denial arriving during an exchange is ignored; Cancel is not.
    if (m_exchanging || m_finished)
        return;
    m_finished = true;
    emit failed();
    closeAfter(1000);
}

void OAuthController::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    m_exchanging = false;
    // m_exchanging is cleared as well, so Cancel also ends a running exchange.
    delete m_step.data(); // a late reply stores nothing
    emit canceled();
    closeAfter(0);
}

void OAuthController::closeAfter(int ms)
{
    // The timer is bound to this controller, so nothing fires if the controller is destroyed
    // first.
    QTimer::singleShot(ms, this, [this] { dismissModalViewControllerAnimated(true); });
}
