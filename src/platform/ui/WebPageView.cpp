#include "platform/ui/WebPageView.h"

#include "platform/ui/Window.h"

#include <QEvent>

#include <QJsonDocument>
#include <QJsonValue>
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

namespace platform {

class CallbackCatchingPage : public QWebEnginePage {
public:
    CallbackCatchingPage(QWebEngineProfile *profile, WebPageView *owner)
        : QWebEnginePage(profile, owner), m_owner(owner)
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
                    report(&WebPageView::navigationRefused, url);
                return false;
            }
            if (isMainFrame) {
                const bool byUser = type == NavigationTypeLinkClicked ||
                                    type == NavigationTypeFormSubmitted ||
                                    type == NavigationTypeBackForward || type == NavigationTypeReload;
                emit m_owner->navigationAccepted(url, byUser);
            }
            return true;
        }
        // A frame of another origin inside the page must not end the page's flow.
        if (isMainFrame && !reported) {
            reported = true;
            report(&WebPageView::callbackReached, url);
        }
        return false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        if (message.startsWith(heldTag))
            emit m_owner->formPostHeld(message.mid(heldTag.size()));
    }

private:
    // Reported once this check has returned: the owner may close the page from its handler.
    void report(void (WebPageView::*signal)(const QUrl &), const QUrl &url)
    {
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, signal, url] { emit(owner->*signal)(url); }, Qt::QueuedConnection);
    }

    WebPageView *m_owner;
};

WebPageView::WebPageView(QWidget *parent) : QWidget(parent)
{
    m_profile = new QWebEngineProfile(this); // no storage name: off the record
    m_page = new CallbackCatchingPage(m_profile, this);
    // A redirect to a callback of the application's own scheme reaches the navigation gate only so.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    if (Window::shrinkFactor() < 1.0) {
        // Owned by the host window: a native window under the scaled one would map it on its own.
        m_view->setParent(Window::host(), Qt::Tool | Qt::FramelessWindowHint);
        m_view->setZoomFactor(Window::shrinkFactor());
        auto *follow = new QTimer(this); // the sheets around it slide in and out
        connect(follow, &QTimer::timeout, this, &WebPageView::placeDetachedView);
        follow->start(100);
    } else {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_loading = true;
        emit loadStarted();
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        if (ok && m_scalesToFit)
            fitToWidth();
        emit loadFinished(ok);
    });
}

WebPageView::~WebPageView()
{
    // The page must go before its profile.
    delete m_view;
    m_view = nullptr;
    delete m_page;
    m_page = nullptr;
}

void WebPageView::load(const QUrl &url)
{
    m_page->load(url);
}

QUrl WebPageView::url() const
{
    return m_page->url();
}

void WebPageView::setCallbackPrefix(const QString &prefix)
{
    m_page->prefix = prefix;
    m_page->reported = false;
}

void WebPageView::setNavigationGate(std::function<bool(const QUrl &)> accepts)
{
    m_page->gate = std::move(accepts);
}

void WebPageView::setScrollEnabled(bool on)
{
    m_scrollEnabled = on;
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

void WebPageView::setHeldFormPostMarker(const QString &marker)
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

bool WebPageView::event(QEvent *e)
{
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        placeDetachedView();
        break;
    default:
        break;
    }
    return handled;
}

void WebPageView::placeDetachedView()
{
    if (!m_view || !m_view->isWindow())
        return;
    const double f = Window::shrinkFactor();
    if (!isVisible()) {
        m_view->hide();
        return;
    }
    const QRect shown(mapToGlobal(QPoint(0, 0)), QSize(qRound(width() * f), qRound(height() * f)));
    if (m_view->geometry() != shown)
        m_view->setGeometry(shown);
    if (!m_view->isVisible())
        m_view->show();
}

void WebPageView::fitToWidth()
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

} // namespace platform
