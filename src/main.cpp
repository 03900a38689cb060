#include "app/AppDelegate.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MirvoGif_HD"));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
