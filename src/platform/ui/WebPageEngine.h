#pragma once
#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWebEngineView;
class QWidget;

namespace platform {

// The seam between WebPageView and the module that holds everything built on Qt WebEngine, so the engine
// and its libraries load only when the first page is made. The module sees nothing of the program but
// these classes and Qt's own libraries: what it needs of the program comes through them.
// Main thread.

// What a page tells its view. The view decides when to pass a report on.
class WebPageEvents {
public:
    virtual void pageLoadStarted() = 0;
    virtual void pageLoadFinished(bool ok) = 0;
    // Asked while the navigation is being decided: the view must not close the page from here.
    virtual void pageCallbackReached(const QUrl &url) = 0;
    virtual void pageNavigationRefused(const QUrl &url) = 0;
    virtual void pageNavigationAccepted(const QUrl &url, bool byUser) = 0;
    virtual void pageFormPostHeld(const QString &body) = 0;
    // Tab went on past the page's last control (`next`), or Shift+Tab back past its first.
    virtual void pagePassesFocus(bool next) = 0;

protected:
    ~WebPageEvents() = default;
};

// One page and its view, inside the WebPageView `front` (see WebPageView.h for what each call does).
class WebPage {
public:
    virtual ~WebPage() = default;
    virtual void load(const QUrl &url) = 0;
    virtual QUrl url() const = 0;
    virtual void setCallbackPrefix(const QString &prefix) = 0;
    virtual void setNavigationGate(std::function<bool(const QUrl &)> accepts) = 0;
    virtual void setScrollEnabled(bool on) = 0;
    virtual void setHeldFormPostMarker(const QString &marker) = 0;
    virtual void fitToWidth() = 0;
    // Follows the front's place on screen: the view when it lies in a window of its own, and what the engine
    // knows of where the page is (its accessible parts are reported from it). Called whenever the front or a
    // widget around it moves.
    virtual void followFront() = 0;
    // Gives the keyboard to the page: for a Tab its first control takes the focus, for a Shift+Tab its
    // last; a page in a window of its own makes that window the active one.
    virtual void takeFocus(Qt::FocusReason reason) = 0;
    virtual QWebEngineView *webView() const = 0;
    // The same view as a plain widget, for code that knows nothing of the engine.
    virtual QWidget *viewWidget() const = 0;
};

// The module's entry point.
class WebPageEngine {
public:
    virtual ~WebPageEngine() = default;
    // `events` and `front` outlive the page. Below 1, `shrinkFactor` is the scale the window is drawn at
    // inside `host`, a window of its own (the view cannot be drawn into a scaled window).
    virtual std::unique_ptr<WebPage> makePage(QWidget *front, WebPageEvents *events, double shrinkFactor,
                                              QWidget *host) = 0;
};

} // namespace platform

// A module built against other versions of these classes is refused by this name: change its number with
// them.
#define MirvoWebPageEngine_iid "org.mirvogif.WebPageEngine/3"
Q_DECLARE_INTERFACE(platform::WebPageEngine, MirvoWebPageEngine_iid)
