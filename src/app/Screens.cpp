/*
 * Keeps one hook for each screen that lower modules open. Each hook lives in a function-local
 * static, which is created on first use, so a setter called during start-up never finds it
 * uninitialised. The open calls do nothing while their hook is empty, and makeRoot falls back to a
 * plain ViewController.
 */
#include "app/Screens.h"

#include "platform/ui/ViewController.h"

namespace {
Screens::RootFactory &rootFactory()
{
    static Screens::RootFactory factory;
    return factory;
}
Screens::ShareOpener &shareOpener()
{
    static Screens::ShareOpener opener;
    return opener;
}
Screens::SettingsOpener &settingsOpener()
{
    static Screens::SettingsOpener opener;
    return opener;
}
} // namespace

void Screens::setRootFactory(RootFactory factory)
{
    // A later call replaces the earlier hook; an empty function clears it.
    rootFactory() = std::move(factory);
}

platform::ViewController *Screens::makeRoot()
{
    // The factory is tested before it is called because it is empty until setRootFactory runs.
    return rootFactory() ? rootFactory()() : new platform::ViewController;
}

void Screens::setShareOpener(ShareOpener opener)
{
    shareOpener() = std::move(opener);
}

void Screens::openShare(platform::ViewController *presenter, const QByteArray &gif,
                        platform::ViewController *parentVC)
{
    if (shareOpener())
        shareOpener()(presenter, gif, parentVC);
}

void Screens::setSettingsOpener(SettingsOpener opener)
{
    settingsOpener() = std::move(opener);
}

void Screens::openSettings(platform::ViewController *presenter)
{
    if (settingsOpener())
        settingsOpener()(presenter);
}
