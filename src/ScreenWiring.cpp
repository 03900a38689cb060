/*
 * Registers three openers with Screens. The root screen is a new TakePictureViewController.
 * Sharing passes the GIF bytes and parent to ShareGifViewController::presentFrom. Settings wraps a
 * SettingsViewController in a navigation controller and presents it modally as a page sheet.
 */
#include "ScreenWiring.h"

#include "app/Screens.h"
#include "capture/TakePictureViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "share/hub/SettingsViewController.h"
#include "share/hub/ShareGifViewController.h"

void wireScreens()
{
    Screens::setRootFactory([] { return new TakePictureViewController; });
    Screens::setShareOpener(
        [](platform::ViewController *presenter, const QByteArray &gif, platform::ViewController *parentVC) {
            ShareGifViewController::presentFrom(presenter, gif, parentVC);
        });
    Screens::setSettingsOpener([](platform::ViewController *presenter) {
        auto *nav = new platform::NavigationController(new SettingsViewController);
        // The fixed frame is set only when presenting returns a sheet; a null result is left
        // alone.
        if (platform::Sheet *sheet =
                presenter->presentModalViewController(nav, platform::SheetStyle::PageSheet, true))
            sheet->setContainerFrame(QRect(114, 202, 540, 620));
    });
}
