#include "webengine/WebEnginePage.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

// Has the desktop's keyboard itself: Qt also calls a tool window active while the window it belongs to is.
static bool hasKeyboard(QWidget *window)
{
    return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle();
}

class CallbackCatchingPage : public QWebEnginePage {
public:
    CallbackCatchingPage(QWebEngineProfile *profile, QObject *parent, platform::WebPageEvents *events)
        : QWebEnginePage(profile, parent), m_events(events)
    {
    }
    QString prefix;
    bool reported = false;
    std::function<bool(const QUrl &)> gate;
    // The held-form script reports through the console, behind a tag the page cannot know.
    const QString heldTag =
        QStringLiteral("mirvo-held-form-") + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(':');

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (prefix.isEmpty() || !url.toString().startsWith(prefix)) {
            // Other programs' addresses are never handed to the desktop from here.
            static const QStringList webSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                                QStringLiteral("about"), QStringLiteral("data"),
                                                QStringLiteral("blob")};
            if (!webSchemes.contains(url.scheme()))
                return false;
            if (gate && !gate(url)) {
                if (isMainFrame)
                    m_events->pageNavigationRefused(url);
                return false;
            }
            if (isMainFrame) {
                const bool byUser = type == NavigationTypeLinkClicked ||
                                    type == NavigationTypeFormSubmitted ||
                                    type == NavigationTypeBackForward || type == NavigationTypeReload;
                m_events->pageNavigationAccepted(url, byUser);
            }
            return true;
        }
        // A frame of another origin inside the page must not end the page's flow.
        if (isMainFrame && !reported) {
            reported = true;
            m_events->pageCallbackReached(url);
        }
        return false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        if (message.startsWith(heldTag))
            m_events->pageFormPostHeld(message.mid(heldTag.size()));
    }

private:
    platform::WebPageEvents *m_events;
};

// The view hands the keyboard back to the program when Tab leaves the page, wherever the view lies (in a
// window of its own, Qt would keep the focus inside it).
class FocusPassingView : public QWebEngineView {
public:
    FocusPassingView(QWidget *parent, platform::WebPageEvents *events)
        : QWebEngineView(parent), m_events(events)
    {
    }

protected:
    bool focusNextPrevChild(bool next) override
    {
        m_events->pagePassesFocus(next);
        return true;
    }

private:
    platform::WebPageEvents *m_events;
};

WebEnginePage::WebEnginePage(QWidget *front, platform::WebPageEvents *events, double shrinkFactor,
                             QWidget *host)
    : m_front(front), m_shrinkFactor(shrinkFactor)
{
    m_profile = new QWebEngineProfile(front); // no storage name: off the record
    m_page = new CallbackCatchingPage(m_profile, front, events);
    // A redirect to a callback of the application's own scheme reaches the navigation gate only so.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    m_view = new FocusPassingView(front, events);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    if (shrinkFactor < 1.0) {
        // Owned by the host window: a native window under the scaled one would map it on its own.
        m_view->setParent(host, Qt::Tool | Qt::FramelessWindowHint);
        m_view->setZoomFactor(shrinkFactor);
        auto *follow = new QTimer(m_view); // the sheets around it slide in and out
        QObject::connect(follow, &QTimer::timeout, m_view, [this] { followFront(); });
        follow->start(100);
    } else {
        auto *layout = new QVBoxLayout(front);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    QObject::connect(m_page, &QWebEnginePage::loadStarted, m_page, [events] { events->pageLoadStarted(); });
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page,
                     [events](bool ok) { events->pageLoadFinished(ok); });
}

WebEnginePage::~WebEnginePage()
{
    // Nothing is reported from a page being torn down. The page must go before its profile.
    QObject::disconnect(m_page, nullptr, nullptr, nullptr);
    QObject::disconnect(m_whenActive);
    giveKeyboardBack();
    delete m_view;
    delete m_page;
    delete m_profile;
}

void WebEnginePage::load(const QUrl &url)
{
    m_page->load(url);
}

QUrl WebEnginePage::url() const
{
    return m_page->url();
}

void WebEnginePage::setCallbackPrefix(const QString &prefix)
{
    m_page->prefix = prefix;
    m_page->reported = false;
}

void WebEnginePage::setNavigationGate(std::function<bool(const QUrl &)> accepts)
{
    m_page->gate = std::move(accepts);
}

void WebEnginePage::setScrollEnabled(bool on)
{
    const QString name = QStringLiteral("mirvo-no-scroll");
    for (const QWebEngineScript &s : m_page->scripts().find(name))
        m_page->scripts().remove(s);
    if (on)
        return;
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setSourceCode(QStringLiteral("document.documentElement.style.overflow='hidden';"
                                        "if (document.body) document.body.style.overflow='hidden';"));
    m_page->scripts().insert(script);
}

void WebEnginePage::setHeldFormPostMarker(const QString &marker)
{
    const QString name = QStringLiteral("mirvo-held-form");
    for (const QWebEngineScript &s : m_page->scripts().find(name))
        m_page->scripts().remove(s);
    if (marker.isEmpty())
        return;
    const auto quoted = [](const QString &text) {
        return QString::fromUtf8(
                   QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact))
            .chopped(1)
            .mid(1);
    };
    // Runs before the page's own submit handlers. The body is built as the browser would send it, the
    // pressed button's pair included.
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("(function () {"
                                        "var marker = %1, tag = %2;"
                                        "document.addEventListener('submit', function (e) {"
                                        "  var form = e.target;"
                                        "  if (!form || (form.method || '').toLowerCase() !== 'post') return;"
                                        "  var data = new FormData(form);"
                                        "  if (e.submitter && e.submitter.name)"
                                        "    data.append(e.submitter.name, e.submitter.value);"
                                        "  var body = new URLSearchParams(data).toString();"
                                        "  if (body.indexOf(marker) < 0) return;"
                                        "  e.preventDefault();"
                                        "  e.stopImmediatePropagation();"
                                        "  console.log(tag + body);"
                                        "}, true);"
                                        "})();")
                             .arg(quoted(marker), quoted(m_page->heldTag)));
    m_page->scripts().insert(script);
}

void WebEnginePage::followFront()
{
    if (!m_view)
        return;
    if (!m_view->isWindow()) {
        // The engine learns where the page is on screen when the view's own drawing widget moves; a move of
        // a widget around it is passed on as one.
        for (QWidget *w : m_view->findChildren<QWidget *>())
            if (w->inherits("QQuickWidget")) {
                QMoveEvent moved(w->pos(), w->pos());
                QCoreApplication::sendEvent(w, &moved);
            }
        return;
    }
    if (!m_front->isVisible()) {
        giveKeyboardBack();
        m_view->hide();
        return;
    }
    const double f = m_shrinkFactor;
    const QRect shown(m_front->mapToGlobal(QPoint(0, 0)),
                      QSize(qRound(m_front->width() * f), qRound(m_front->height() * f)));
    if (m_view->geometry() != shown)
        m_view->setGeometry(shown);
    if (!m_view->isVisible())
        m_view->show();
}

void WebEnginePage::giveKeyboardBack()
{
    // A page in a window of its own that has the keyboard gives it back to the window it stands over.
    if (m_view && m_view->isWindow() && hasKeyboard(m_view) && m_view->parentWidget())
        m_view->parentWidget()->activateWindow();
}

void WebEnginePage::takeFocus(Qt::FocusReason reason)
{
    QObject::disconnect(m_whenActive);
    if (!m_view)
        return;
    // Tab comes into the page as a Tab inside it steps, from nothing focused to the first control (Shift+Tab
    // to the last). The engine's own step for a view that takes the focus by Tab moves before the page has
    // the focus itself, and a screen reader is then told of the page's whole document after the control.
    const bool tab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    const bool back = reason == Qt::BacktabFocusReason;
    if (tab)
        m_page->runJavaScript(QStringLiteral("if (document.activeElement) document.activeElement.blur();"),
                              QWebEngineScript::ApplicationWorld);
    const Qt::FocusReason given = tab ? Qt::OtherFocusReason : reason;
    if (!m_view->isWindow() || hasKeyboard(m_view)) {
        m_view->setFocus(given);
        if (tab)
            stepInIfLeftOutside(back);
        return;
    }
    // An inactive window's widget takes the focus only as the window comes up: it is given then.
    QWebEngineView *view = m_view;
    m_whenActive =
        QObject::connect(qApp, &QApplication::focusWindowChanged, view, [this, view, given, tab, back] {
            if (!hasKeyboard(view))
                return;
            QObject::disconnect(m_whenActive);
            view->clearFocus();
            view->setFocus(given);
            if (tab)
                stepInIfLeftOutside(back);
        });
    view->activateWindow();
}

void WebEnginePage::stepInIfLeftOutside(bool back)
{
    // Once the page has the focus with nothing in it focused, the Tab that brought the keyboard is given to
    // the page itself.
    QPointer<QWebEngineView> view(m_view);
    m_page->runJavaScript(
        QStringLiteral("!document.activeElement || document.activeElement === document.body"),
        [view, back](const QVariant &outside) {
            QWidget *target = view ? view->focusWidget() : nullptr;
            if (!outside.toBool() || !target || !view->isActiveWindow())
                return;
            const Qt::KeyboardModifiers mods = back ? Qt::ShiftModifier : Qt::NoModifier;
            QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, mods);
            QKeyEvent release(QEvent::KeyRelease, back ? Qt::Key_Backtab : Qt::Key_Tab, mods);
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        });
}

void WebEnginePage::fitToWidth()
{
    // The answer may come while the page is going away: it reaches the view only while that lives.
    QPointer<QWebEngineView> view(m_view);
    m_page->runJavaScript(QStringLiteral("document.documentElement.scrollWidth"), [view](const QVariant &v) {
        if (!view || !v.isValid())
            return;
        const double contentWidth = v.toDouble() / view->zoomFactor();
        if (contentWidth > view->width() && contentWidth > 0)
            view->setZoomFactor(qMax(0.25, view->width() / contentWidth));
    });
}
