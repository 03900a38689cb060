#include "app/AppDelegate.h"
#include "networks/kaixin/KxEngine.h"
#include "platform/Analytics.h"

#include <QApplication>

#include <wand/MagickWand.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MirvoGif_HD"));
    // The image library is set up once, on the main thread, before any screen can encode.
    if (IsMagickWandInstantiated() == MagickFalse)
        MagickWandGenesis();
    KxEngine::installAsStartupEngine();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const int result = app.exec();
    platform::Analytics::flush(3000); // events of the last moments still go out
    return result;
}
