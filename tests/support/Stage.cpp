/*
 * Builds the test's main window with a navigation stack on a root screen and an application
 * delegate, and tears them down again, first closing any alert or action sheet still open. s_live
 * lets a stage made while another still stands share that stage's delegate. The free functions
 * find buttons, make a window active and save pictures, for the stage's window or any other.
 */
#include "support/Stage.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

#include <QDeadlineTimer>
#include <QTest>

namespace mirvotest {

namespace {
// The stage standing now: one made before the last one went (an init that failed half way) shares its
// delegate.
Stage *s_live = nullptr;
} // namespace

Stage::Stage(platform::ViewController *rootVC, double shrink)
{
    // A delegate that exists but belongs to no live stage is the test's own: the no-op deleter
    // leaves it alive when the stage goes.
    if (s_live && s_live->app.get() == AppDelegate::shared())
        app = s_live->app;
    else if (AppDelegate *kept = AppDelegate::shared())
        app = std::shared_ptr<AppDelegate>(kept, [](AppDelegate *) {});
    else
        app = std::make_shared<AppDelegate>();
    window = new QWidget;
    window->resize(platform::Window::kWidth, platform::Window::kHeight);
    platform::Window::setMain(window);
    root = rootVC ? rootVC : new platform::ViewController;
    nav = new platform::NavigationController(root, window);
    nav->setGeometry(window->rect());
    app->navigationController = nav;
    s_live = this;
    // Below 1 the window is shown through the host instead of by window->show().
    if (shrink < 1.0) {
        platform::Window::setShrinkFactor(shrink);
        m_shrunk = true;
        platform::Window::show(window);
        return;
    }
    window->show();
}

Stage::~Stage()
{
    // Each open alert is closed with its first button and each sheet is cancelled before the
    // window is deleted.
    for (platform::Alert *a : platform::Alert::openAlerts())
        a->clickButton(0);
    for (platform::ActionSheet *s : platform::ActionSheet::openSheets())
        s->cancel();
    // A later stage may have put its own stack there; only this stage's is cleared.
    if (app->navigationController == nav)
        app->navigationController = nullptr;
    if (m_shrunk) {
        platform::Window::dismiss(window);
        platform::Window::setShrinkFactor(1.0);
    }
    if (platform::Window::main() == window)
        platform::Window::setMain(nullptr);
    delete window;
    if (s_live == this)
        s_live = nullptr;
}

void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("MIRVO_SHOTS");
    // Does nothing when the variable is unset or empty, or when w is null.
    if (!dir.isEmpty() && w)
        w->window()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void Stage::shrink(double factor)
{
    platform::Window::setShrinkFactor(factor);
    // The factor is read back from the platform; when it is not below 1 the window stays as it
    // was.
    if (platform::Window::shrinkFactor() >= 1.0)
        return;
    m_shrunk = true;
    // Out of its own window and into the host's; shown again there.
    window->hide();
    platform::Window::show(window);
    window->show();
}

bool Stage::activate() const
{
    return activateWindow(window);
}

bool activateWindow(QWidget *w)
{
    // Without a window manager a focus request made before the window is mapped is lost, so ask again.
    if (!QTest::qWaitForWindowExposed(w, 20000))
        return false;
    // Each try waits up to 1 s, so about 20 tries fit before the deadline, on top of the up to 20
    // s spent waiting for exposure.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        w->raise();
        w->activateWindow();
        if (QTest::qWaitForWindowActive(w, 1000))
            return true;
    }
    return false;
}

platform::ImageButton *Stage::button(const QString &name) const
{
    return findButton(window, name);
}

platform::ImageButton *findButton(const QWidget *where, const QString &name)
{
    const QList<platform::ImageButton *> buttons = where->findChildren<platform::ImageButton *>();
    // Object names are checked over all buttons first, so a match by object name wins over an
    // earlier button that matches only by accessible name.
    for (auto *b : buttons)
        if (b->objectName() == name)
            return b;
    for (auto *b : buttons)
        if (b->accessibleName() == name)
            return b;
    qWarning("no button %s", qPrintable(name));
    return nullptr;
}

} // namespace mirvotest
