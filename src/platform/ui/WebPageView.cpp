#include "platform/ui/WebPageView.h"

#include "platform/store/Localized.h"
#include "platform/store/TrustedPath.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include <dlfcn.h>

// Qt GUI's own (Qt's modules set it so): the GL context that the contexts made after it share with.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace platform {

namespace {

const QString kModuleFile = QStringLiteral("libmirvo_webengine.so");

QList<WebPageView *> &allViews()
{
    static QList<WebPageView *> views;
    return views;
}

QString &chosenModule()
{
    static QString path;
    return path;
}

// Qt WebEngine draws through GL contexts shared with the window's, and must find the context they share
// when it loads. Qt makes that context at start when asked to (Qt::AA_ShareOpenGLContexts), which would load
// the GL driver (some 55 MB with a software renderer) into every start; it is made here instead, just before
// the engine loads. Without it the engine draws without GL.
void shareGlWithTheEngine()
{
    if (QOpenGLContext::globalShareContext())
        return;
    static std::unique_ptr<QOpenGLContext> shared;
    shared = std::make_unique<QOpenGLContext>();
    shared->setFormat(QSurfaceFormat::defaultFormat());
    if (!shared->create()) {
        shared.reset();
        return;
    }
    // Qt's attribute for this is refused once the application exists; the contexts that share look only at
    // this.
    qt_gl_set_global_share_context(shared.get());
    // Goes with the application, after the engine, which is torn down by a routine registered later.
    qAddPostRoutine([] {
        qt_gl_set_global_share_context(nullptr);
        shared.reset();
    });
}

// The module runs inside the program, so it is taken only from where the build put it, or the install when
// the program is not the build's, and only where nobody but the program's owner or root could have put it.
QString whyNotTrusted(const QString &module, const TrustedPath &checked)
{
    if (checked.isMissing())
        return L("its module is missing (%1)").arg(module);
    return TrustedPath::describe(module, checked.problem(), checked.where());
}

QString builtModule()
{
    if (!chosenModule().isEmpty())
        return chosenModule();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (program == QFileInfo(QStringLiteral(MIRVO_BUILD_PROGRAM)).canonicalFilePath())
        return QStringLiteral(MIRVO_BUILD_MODULE);
    return QStringLiteral(MIRVO_INSTALL_MODULE);
}

// Loaded once, then kept for the life of the process: Qt WebEngine cannot be unloaded. A failed load is
// tried again by the next view. The file checked is the file loaded: it is opened once, and the loader is
// given that descriptor, not the path, which another user may have turned elsewhere since.
WebPageEngine *loadEngine(QString *why)
{
    static WebPageEngine *engine = nullptr;
    if (engine)
        return engine;
    const QString module = builtModule();
    const TrustedPath checked(module, TrustedPath::Expect::File);
    if (!checked.ok()) {
        *why = whyNotTrusted(module, checked);
        return nullptr;
    }
    shareGlWithTheEngine();
    const QByteArray opened = QFile::encodeName(checked.procPath());
    void *library = ::dlopen(opened.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        QString error = QString::fromLocal8Bit(::dlerror());
        if (error.startsWith(checked.procPath() + QStringLiteral(": ")))
            error.remove(0, checked.procPath().size() + 2);
        *why = L("%1 is not a valid module: %2").arg(module, error);
        return nullptr;
    }
    using Instance = QObject *(*)();
    const auto instance = reinterpret_cast<Instance>(::dlsym(library, "qt_plugin_instance"));
    QObject *root = instance ? instance() : nullptr;
    engine = qobject_cast<WebPageEngine *>(root);
    if (!engine)
        *why = L("%1 is not the web engine module").arg(module);
    return engine;
}

} // namespace

void WebPageView::setEngineModule(const QString &path)
{
    chosenModule() = path;
}

WebPageView::WebPageView(QWidget *parent) : QWidget(parent)
{
    allViews().append(this);
    QString why;
    if (WebPageEngine *engine = loadEngine(&why)) {
        m_page = engine->makePage(this, this, Window::shrinkFactor(), Window::host());
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(L("Web page"));
        watchAncestors();
        return;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_unavailable = new Label(L("The web page cannot be shown: %1").arg(why), this);
    m_unavailable->setObjectName(QStringLiteral("webPageUnavailable"));
    m_unavailable->setWordWrap(true);
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_unavailable->setMargin(16);
    // Drawn as a page would be, whatever the screen around it.
    QPalette page = m_unavailable->palette();
    page.setColor(QPalette::Window, Qt::white);
    page.setColor(QPalette::WindowText, QColor(40, 40, 40));
    m_unavailable->setPalette(page);
    m_unavailable->setAutoFillBackground(true);
    layout->addWidget(m_unavailable);
}

WebPageView::~WebPageView()
{
    allViews().removeOne(this);
}

void WebPageView::load(const QUrl &url)
{
    if (m_page) {
        m_page->load(url);
        return;
    }
    m_requested = url;
    // As a page would, after the caller has returned.
    QMetaObject::invokeMethod(
        this, [this] { emit loadFinished(false); }, Qt::QueuedConnection);
}

QUrl WebPageView::url() const
{
    return m_page ? m_page->url() : m_requested;
}

void WebPageView::setCallbackPrefix(const QString &prefix)
{
    if (m_page)
        m_page->setCallbackPrefix(prefix);
}

void WebPageView::setNavigationGate(std::function<bool(const QUrl &)> accepts)
{
    if (m_page)
        m_page->setNavigationGate(std::move(accepts));
}

void WebPageView::setScrollEnabled(bool on)
{
    if (m_page)
        m_page->setScrollEnabled(on);
}

void WebPageView::setHeldFormPostMarker(const QString &marker)
{
    if (m_page)
        m_page->setHeldFormPostMarker(marker);
}

QWebEngineView *WebPageView::webView() const
{
    return m_page ? m_page->webView() : nullptr;
}

WebPageView *WebPageView::holding(const QWidget *w)
{
    for (WebPageView *view : std::as_const(allViews())) {
        const QWidget *page = view->m_page ? view->m_page->viewWidget() : nullptr;
        if (page && w && (w == page || page->isAncestorOf(w)))
            return view;
    }
    return nullptr;
}

void WebPageView::watchAncestors()
{
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        p->removeEventFilter(this);
        p->installEventFilter(this);
    }
}

bool WebPageView::eventFilter(QObject *watched, QEvent *e)
{
    // A sheet sliding in or set to its frame moves the page on screen without moving the view in its parent.
    if (e->type() == QEvent::Move && m_page)
        m_page->followFront();
    // A screen is often made before it is put into a navigation stack or a sheet: their moves count too.
    if (e->type() == QEvent::ParentChange && m_page) {
        watchAncestors();
        m_page->followFront();
    }
    return QWidget::eventFilter(watched, e);
}

bool WebPageView::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange && m_page)
        watchAncestors();
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (m_page)
            m_page->followFront();
        break;
    default:
        break;
    }
    return handled;
}

void WebPageView::takeKeyboard(Qt::FocusReason reason)
{
    if (m_page)
        m_page->takeFocus(reason);
    else
        setFocus(reason);
}

void WebPageView::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // Not for the window coming back up: a page in a window of its own would take the keyboard back.
    const Qt::FocusReason reason = e->reason();
    if (m_page && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_page->takeFocus(reason);
}

void WebPageView::pagePassesFocus(bool next)
{
    KeyboardNavigation::tabFrom(this, !next);
}

void WebPageView::pageLoadStarted()
{
    m_loading = true;
    emit loadStarted();
}

void WebPageView::pageLoadFinished(bool ok)
{
    m_loading = false;
    if (ok && m_scalesToFit)
        m_page->fitToWidth();
    emit loadFinished(ok);
}

// The two below are reported once the navigation's check has returned: a handler may close the page.
void WebPageView::pageCallbackReached(const QUrl &url)
{
    QMetaObject::invokeMethod(
        this, [this, url] { emit callbackReached(url); }, Qt::QueuedConnection);
}

void WebPageView::pageNavigationRefused(const QUrl &url)
{
    QMetaObject::invokeMethod(
        this, [this, url] { emit navigationRefused(url); }, Qt::QueuedConnection);
}

void WebPageView::pageNavigationAccepted(const QUrl &url, bool byUser)
{
    emit navigationAccepted(url, byUser);
}

void WebPageView::pageFormPostHeld(const QString &body)
{
    emit formPostHeld(body);
}

} // namespace platform
