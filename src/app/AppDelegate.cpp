#include "app/AppDelegate.h"

#include "app/Accounts.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "capture/TakePictureViewController.h"
#include "platform/NavigationController.h"
#include "platform/Paths.h"
#include "platform/Window.h"

#include <QThreadPool>
#include <QWidget>

namespace {
AppDelegate *g_shared = nullptr;
}

// Complete definitions for the owned members' deleters.
class KxEngine {};

AppDelegate::AppDelegate() { g_shared = this; }

AppDelegate::~AppDelegate()
{
    delete mMainWin;
    if (g_shared == this)
        g_shared = nullptr;
}

AppDelegate *AppDelegate::shared() { return g_shared; }

void AppDelegate::applicationDidFinishLaunching()
{
    platform::Paths::ensure();
    mMainWin = new QWidget;
    mMainWin->setObjectName(QStringLiteral("mainWindow"));
    mMainWin->setWindowTitle(QStringLiteral("MirvoGIF HD"));
    mMainWin->setFixedSize(platform::Window::kWidth, platform::Window::kHeight);
    platform::Window::setMain(mMainWin);
    mDownloadQueue = std::make_unique<QThreadPool>();
    autoRotateEnabled = true;
    auto *root = new TakePictureViewController;
    navigationController = new platform::NavigationController(root, mMainWin);
    navigationController->setGeometry(mMainWin->rect());
    mMainWin->show();
}
