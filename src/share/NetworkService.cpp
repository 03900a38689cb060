/*
 * Holds a network service's defaults and a process-wide registry of services. Keyring reads for
 * one service or for all go through platform::Keychain, with the entry list built from each
 * service's keyringEntries(). presentFrom picks a presenter for a compose screen and places the
 * sheet.
 */
#include "share/NetworkService.h"

#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"

NetworkService::NetworkService(QString name, QString iconName, int rerunDelayMs,
                               platform::NetworkConfig::Network settings)
    : m_name(std::move(name)), m_iconName(std::move(iconName)), m_rerunDelayMs(rerunDelayMs),
      m_settings(settings)
{
}

NetworkService::~NetworkService() = default;

bool NetworkService::isSetUp() const
{
    return platform::NetworkConfig::hasKeys(m_settings);
}

bool NetworkService::tellIfNotSetUp() const
{
    const QString missing = platform::NetworkConfig::missingKeysText(m_settings);
    // An empty text means every setting is there, so no alert is shown.
    if (missing.isEmpty())
        return false;
    platform::Alert::show(platform::L(m_name), missing, {platform::L("OK")}, 0);
    return true;
}

QList<platform::Keychain::Entry> NetworkService::keyringEntries() const
{
    // By default a network has no keyring entries; a network with a stored login overrides this.
    return {};
}

bool NetworkService::isLoginRead() const
{
    return platform::Keychain::isCached(keyringEntries());
}

void NetworkService::readLogin(QObject *context, std::function<void()> then) const
{
    platform::Keychain::readAllInBackground(keyringEntries(), context, std::move(then));
}

NetworkService::Presentation NetworkService::composePresentation(bool) const
{
    return {};
}

void NetworkService::attachToScreen(platform::ViewController *, Screen) {}

platform::Sheet *presentFrom(platform::ViewController *screen, platform::ViewController *content,
                             const NetworkService::Presentation &how)
{
    platform::ViewController *presenter = screen;
    // With no navigation controller, the screen presents the content itself.
    if (how.byNavigationController && screen->navigationController())
        presenter = screen->navigationController();
    platform::Sheet *sheet = presenter->presentModalViewController(content, how.style, true);
    // The fixed sheet frame is applied only when a sheet came back.
    if (sheet && how.sheetFrame)
        sheet->setContainerFrame(platform::Sheet::kSheetFrame);
    return sheet;
}

namespace {
std::vector<std::unique_ptr<NetworkService>> &registry()
{
    // A function-local static is built on first use, so registering from main() does not depend on
    // the order of static initialisation.
    static std::vector<std::unique_ptr<NetworkService>> services;
    return services;
}
} // namespace

void NetworkRegistry::add(std::unique_ptr<NetworkService> service)
{
    registry().push_back(std::move(service));
}

const std::vector<std::unique_ptr<NetworkService>> &NetworkRegistry::services()
{
    return registry();
}

NetworkService *NetworkRegistry::find(const QString &name)
{
    // A linear search by untranslated name returns the first match, or null.
    for (const auto &s : registry())
        if (s->name() == name)
            return s.get();
    return nullptr;
}

void NetworkRegistry::clear()
{
    // Destroys every service; pointers from find() or services() must not be used afterwards.
    registry().clear();
}

namespace {
QList<platform::Keychain::Entry> allKeyringEntries()
{
    QList<platform::Keychain::Entry> entries;
    // The entries are joined in registry order, so one call covers every network.
    for (const auto &s : registry())
        entries += s->keyringEntries();
    return entries;
}
} // namespace

bool NetworkRegistry::areLoginsRead()
{
    return platform::Keychain::isCached(allKeyringEntries());
}

void NetworkRegistry::readLoginsAtStart()
{
    platform::Keychain::readAll(allKeyringEntries());
}

void NetworkRegistry::readLogins(QObject *context, std::function<void()> then)
{
    // GoesOn keeps input running during the read; readLoginsAtStart uses the waiting readAll
    // instead.
    platform::Keychain::readAllInBackground(allKeyringEntries(), context, std::move(then),
                                            platform::Keychain::Input::GoesOn);
}
