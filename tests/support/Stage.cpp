#include "support/Stage.h"

#include "platform/ActionSheet.h"
#include "platform/Alert.h"
#include "platform/Window.h"

namespace mirvotest {

Stage::Stage(platform::ViewController *rootVC)
{
    if (AppDelegate *kept = AppDelegate::shared())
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
    window->show();
}

Stage::~Stage()
{
    for (platform::Alert *a : platform::Alert::openAlerts())
        a->clickButton(0);
    for (platform::ActionSheet *s : platform::ActionSheet::openSheets())
        s->cancel();
    if (app->navigationController == nav)
        app->navigationController = nullptr;
    delete window;
    platform::Window::setMain(nullptr);
}

platform::ImageButton *Stage::button(const QString &name) const
{
    return findButton(window, name);
}

platform::ImageButton *findButton(const QWidget *where, const QString &name)
{
    const QList<platform::ImageButton *> buttons = where->findChildren<platform::ImageButton *>();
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
