#include "ScreenWiring.h"

#include "app/Screens.h"
#include "capture/TakePictureViewController.h"
#include "share/ShareGifViewController.h"

void wireScreens()
{
    Screens::setRootFactory([] { return new TakePictureViewController; });
    Screens::setShareOpener(
        [](platform::ViewController *presenter, const QByteArray &gif, platform::ViewController *parentVC) {
            ShareGifViewController::presentFrom(presenter, gif, parentVC);
        });
}
