#pragma once
#include <QByteArray>
#include <functional>

namespace platform {
class ViewController;
}

// Screens that lower modules open but may not include: the program sets them at start-up.
namespace Screens {

using RootFactory = std::function<platform::ViewController *()>;
using SettingsOpener = std::function<void(platform::ViewController *presenter)>;
using ShareOpener = std::function<void(platform::ViewController *presenter, const QByteArray &gif,
                                       platform::ViewController *parentVC)>;

void setRootFactory(RootFactory factory);
// The first screen of the navigation; an empty screen when none is set.
platform::ViewController *makeRoot();

void setShareOpener(ShareOpener opener);
// Opens the share screen for a GIF over `presenter`; nothing happens when none is set.
void openShare(platform::ViewController *presenter, const QByteArray &gif,
               platform::ViewController *parentVC = nullptr);

void setSettingsOpener(SettingsOpener opener);
// Opens the settings over the capture screen; nothing happens when none is set.
void openSettings(platform::ViewController *presenter);

} // namespace Screens
