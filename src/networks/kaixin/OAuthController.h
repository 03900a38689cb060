#pragma once
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QUrl>
#include <memory>

class KxEngine;
class QGraphicsOpacityEffect;

namespace platform {
class HttpRequest;
class ImageButton;
class NavBar;
class WebPageView;
} // namespace platform

// The Kaixin001 login screen: a bar with Cancel over the network's authorisation page, with a "Please
// Wait…" box while pages load. Each screen asks the engine for a fresh request token when it is made. The
// verifier comes from the page's redirect to the application's callback address, or from a six-digit code
// the user copies to the clipboard while the screen is shown; the screen exchanges it once. Only a good
// exchange is announced ("SaveKXName", then "POPKXSEND", the screen closing 1 s later); after a failed one
// the user is told and gets a new page to try again; a token call that brings no answer at all, or a
// verifier for another request token, ends the login with a message. A refusal on the page closes the
// screen 1 s later, whether the page holds its form post or sends the browser to the callback address with
// "error=access_denied"; Cancel closes at once (at any step: a late reply stores nothing); neither announces
// anything. Nothing is loaded from the callback address.
// The outcome is also told through the three signals. Main thread; the token calls run behind the
// "Please Wait…" box while the page takes no input.
class OAuthController : public platform::ViewController {
    Q_OBJECT
public:
    // A new login screen, or null when the engine is already authorised. The caller presents it.
    static OAuthController *controllerToEnterCredentialsWithEngine(std::shared_ptr<KxEngine> engine);
    static bool credentialEntryRequiredWithEngine(KxEngine *engine);

    explicit OAuthController(std::shared_ptr<KxEngine> engine, QWidget *parent = nullptr);
    ~OAuthController() override;

    // Exactly six ASCII digits: a code the page showed.
    static bool isPin(const QString &text);
    // The value after the first `needle` ("oauth_verifier=") up to the next "&", percent-decoded.
    static QString getStringFromUrlNeedle(const QString &url, const QString &needle);

    void gotPin(const QString &pin);
    void denied();
    void cancel();

    platform::NavBar *navigationBar() const { return _navBar; }
    platform::ImageButton *cancelButton() const { return m_cancelBtn; }
    platform::WebPageView *webView() const { return _webView; }
    QWidget *blockerView() const { return _blockerView; }
    double blockerAlpha() const;
    double webViewAlpha() const { return m_webViewAlpha; }
    bool isExchanging() const { return m_exchanging; }

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

signals:
    void authenticatedWithUsername(const QString &username);
    void failed();
    void canceled();

private:
    void loadView();
    void loadAuthorisationPage();
    void webViewDidStartLoad();
    void webViewDidFinishLoad();
    void callbackReached(const QUrl &url);
    void pasteboardChanged();
    void setWebViewAlpha(double alpha);
    void fadeBlocker(double alpha);
    void closeAfter(int ms);
    void startStep();
    void endStep();
    void endWithError(const QString &message);

    std::shared_ptr<KxEngine> _engine;
    platform::WebPageView *_webView = nullptr;
    platform::NavBar *_navBar = nullptr;
    platform::ImageButton *m_cancelBtn = nullptr;
    QWidget *_blockerView = nullptr;
    QGraphicsOpacityEffect *m_blockerOpacity = nullptr;
    QWidget *m_veil = nullptr; // stands for the page's transparency
    double m_webViewAlpha = 1.0;
    QPointer<platform::HttpRequest> m_step;
    bool m_exchanging = false;
    bool m_finished = false; // logged in, refused or cancelled: nothing more happens here
};
