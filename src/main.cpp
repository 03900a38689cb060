/*
 * Starts the application. Heap, folder and scale settings are made from argv before QApplication
 * is built. The application's name and icon, accessibility, the start-up engine, the screens and
 * the network services are set up in that order. The stored logins are read once. The delegate
 * launches, and any start notice is shown. After the event loop, pending analytics get three
 * seconds to go out, and the process ends through platform::endProcess.
 */
#include "ScreenWiring.h"
#include "app/AppDelegate.h"
#include "networks/NetworkServices.h"
#include "networks/kaixin/KxEngine.h"
#include "platform/core/HeapTuning.h"
#include "platform/core/ProcessEnd.h"
#include "platform/core/QtPlugins.h"
#include "platform/device/Analytics.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "share/NetworkService.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    platform::keepLargeFreedBlocksInHeap();
    platform::keepTheWebEngineOutOfTheProgramsFolder();
    platform::Window::chooseScaleFactor(argc, argv);
    platform::keepPluginsOutOfTheProgramsFolder();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("MirvoGif_HD"));
        QApplication::setDesktopFileName(QStringLiteral("MirvoGif_HD"));
        QApplication::setWindowIcon(QIcon(platform::Bundle::path(QStringLiteral("MirvoGif_HD.svg"))));
        platform::Accessibility::install();
        KxEngine::installAsStartupEngine();
        wireScreens();
        registerNetworkServices();
        // One keyring search per service, before the window shows: no screen waits for the stored logins.
        NetworkRegistry::readLoginsAtStart();
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        if (const auto notice = platform::Bundle::startNotice(); !notice.title.isEmpty())
            platform::Alert::show(notice.title, notice.message, {platform::L("OK")}, 0);
        result = app.exec();
        platform::Analytics::flush(3000); // events of the last moments still go out
    }
    // The process ends through the platform with the loop's result rather than by returning from
    // main.
    platform::endProcess(result);
}
