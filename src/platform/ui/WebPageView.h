#pragma once
#include "platform/ui/WebPageEngine.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QWebEngineView;

namespace platform {

// A web page in a view, over Qt WebEngine with an off-the-record profile (no cookie or cache outlives it).
// With a callback prefix set, the first navigation of the main frame whose address starts with it is stopped
// before anything is loaded from it and reported once through callbackReached; later ones, and any from a
// subframe, are stopped silently. A navigation gate, when set, is asked about every other navigation, the
// first included: a navigation it refuses is stopped before anything is loaded and, in the main frame only,
// reported through navigationRefused. Every other
// navigation of the main frame is let through and told through navigationAccepted. The navigation gate
// does not see POST bodies: with a marker set, a form post whose URL-encoded body contains the marker is
// held back in the page (a script in a world of its own, which the page's scripts cannot reach) and its
// body is reported through formPostHeld instead. The tutorial page and the networks' web logins use it.
// The engine is a module loaded when the first view is made; when it cannot be loaded, the view says why
// in the page's place and every load finishes unsuccessfully.
// For the keyboard the page is one stop among the screen's controls: Tab into it reaches its first control,
// Shift+Tab its last, Tab past its ends goes on to the screen's controls, and Escape stays the screen's.
// Main thread.
class WebPageView : public QWidget, private WebPageEvents {
    Q_OBJECT
public:
    explicit WebPageView(QWidget *parent = nullptr);
    ~WebPageView() override;

    // Where the engine module lies, for programs that do not sit beside it; before the first view is made.
    // By default it is the build's module for the build's program, else the installed one.
    static void setEngineModule(const QString &path);

    void load(const QUrl &url);
    QUrl url() const;
    void setCallbackPrefix(const QString &prefix);
    // Answers whether a navigation may go on; it must not block or close the page (do that on the report).
    void setNavigationGate(std::function<bool(const QUrl &)> accepts);
    // Pages wider than the view are zoomed out to fit its width.
    void setScalesPageToFit(bool on) { m_scalesToFit = on; }
    // Off: the page cannot be scrolled.
    void setScrollEnabled(bool on);
    bool isLoading() const { return m_loading; }
    // Empty: no form post is held back.
    void setHeldFormPostMarker(const QString &marker);

    // Null when the engine could not be loaded.
    QWebEngineView *webView() const;
    // The view whose page holds `w` (a control of the page, drawn inside the view or in a window of its own);
    // null for any other widget.
    static WebPageView *holding(const QWidget *w);
    // Gives the keyboard to the page itself: to its first field for Tab, its last for Backtab, where it was
    // otherwise. The view never holds the focus for itself.
    void takeKeyboard(Qt::FocusReason reason);

signals:
    void callbackReached(const QUrl &url);
    void navigationRefused(const QUrl &url);
    void loadFinished(bool ok);
    void loadStarted();
    // byUser: a link, a form, a reload or a history step (not a redirect or a script).
    void navigationAccepted(const QUrl &url, bool byUser);
    void formPostHeld(const QString &body);

protected:
    bool event(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Follows moves of the widgets around the view, which move the page on screen.
    void watchAncestors();
    void pageLoadStarted() override;
    void pageLoadFinished(bool ok) override;
    void pageCallbackReached(const QUrl &url) override;
    void pageNavigationRefused(const QUrl &url) override;
    void pageNavigationAccepted(const QUrl &url, bool byUser) override;
    void pageFormPostHeld(const QString &body) override;
    void pagePassesFocus(bool next) override;

    std::unique_ptr<WebPage> m_page;
    QLabel *m_unavailable = nullptr;
    QUrl m_requested; // without an engine
    bool m_scalesToFit = false;
    bool m_loading = false;
};

} // namespace platform
