#pragma once
#include "platform/net/NetworkConfig.h"
#include "platform/store/Keychain.h"
#include "platform/ui/ViewController.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// One social network as the share screen and the settings screen see it. Each network implements this in
// its own folder; main() registers the five in row order (NetworkRegistry), and both tables build their
// network rows from the registry, so the two screens cannot drift apart.
//
// What a network supplies:
// - its name ("Sina Weibo": the settings title; the share title is "Share on " + name), its row icon, the
//   delay before the share screen runs the row again after a completed login, and its settings: a network
//   whose settings are missing says so on its row, and its row and Send name them before any request;
// - isBound() / boundName(): whether a login is stored and the name the rows show for it, answered from
//   memory alone; keyringEntries(): the keyring entries that memory must hold for them, which a screen has
//   read in the background (readLogin) before it asks;
// - startLogin(): runs the network's login from the screen whose row asked; when it completes it calls
//   `context.loggedIn` (set by the share screen only, already tied to that screen's life);
// - unbind(): forgets the stored login (the settings' Disconnect), in the background, then calls `done`;
// - makeComposeVC(): a new compose screen holding the GIF; composePresentation() says how the share screen
//   presents it (page sheet from its navigation controller at the sheet frame unless the network says so);
// - attachToScreen(): observers the network keeps while a share or settings screen exists (a notification
//   its login posts, say); tie them to `screen` so they end with it.
// Everything runs on the main thread.
class NetworkService {
public:
    enum class Screen { Share, Settings };

    struct LoginContext {
        platform::ViewController *screen = nullptr; // the share or settings screen
        Screen from = Screen::Share;
        bool rerun = false;             // the share screen runs the row again after a login
        std::function<void()> loggedIn; // empty from the settings screen
    };

    struct Presentation {
        platform::SheetStyle style = platform::SheetStyle::PageSheet;
        bool byNavigationController = true; // else by the screen itself
        bool sheetFrame = true;             // else the sheet stays at the platform's place
    };

    NetworkService(QString name, QString iconName, int rerunDelayMs,
                   platform::NetworkConfig::Network settings);
    virtual ~NetworkService();

    QString name() const { return m_name; } // untranslated; the tables localize it
    QString iconName() const { return m_iconName; }
    int rerunDelayMs() const { return m_rerunDelayMs; }

    // Whether every setting the network cannot work without is there.
    bool isSetUp() const;
    // When a setting is missing: an alert naming the missing settings, and true.
    bool tellIfNotSetUp() const;

    virtual bool isBound() const = 0;
    virtual QString boundName() const = 0;
    virtual QList<platform::Keychain::Entry> keyringEntries() const;
    // Whether memory holds every keyring entry of the login: until then isBound() says no.
    bool isLoginRead() const;
    // Reads the entries memory does not hold in the background, then calls `then` while `context` lives; at
    // once when memory holds them all.
    void readLogin(QObject *context, std::function<void()> then) const;
    virtual void startLogin(const LoginContext &context) = 0;
    virtual void unbind(std::function<void()> done) = 0;
    virtual platform::ViewController *makeComposeVC(const QByteArray &gif) = 0;
    virtual Presentation composePresentation(bool rerun) const;
    virtual void attachToScreen(platform::ViewController *screen, Screen which);

private:
    QString m_name, m_iconName;
    int m_rerunDelayMs;
    platform::NetworkConfig::Network m_settings;
};

// Presents `content` from `screen` as `how` says; returns the sheet.
platform::Sheet *presentFrom(platform::ViewController *screen, platform::ViewController *content,
                             const NetworkService::Presentation &how);

// The networks in row order. Filled once at start-up (and by tests); read by the share and settings tables.
class NetworkRegistry {
public:
    static void add(std::unique_ptr<NetworkService> service);
    static const std::vector<std::unique_ptr<NetworkService>> &services();
    static NetworkService *find(const QString &name);
    static void clear();
    // The logins of every network, as NetworkService has them: read together, one keyring search per
    // service, for the rows to show them; input goes on meanwhile.
    static bool areLoginsRead();
    static void readLogins(QObject *context, std::function<void()> then);
    // The same, waiting for the keyring: for the program's start, before any screen shows.
    static void readLoginsAtStart();
};
