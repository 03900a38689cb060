#pragma once
#include "share/NetworkService.h"

#include <memory>

// Renren in the share and settings tables: bound while a fresh session finds the stored login valid; its
// name is "rr_user_name", fetched with "users.getInfo" after each login; its login is the web dialog.
class RRService : public NetworkService {
public:
    RRService();

    bool isBound() const override;
    QString boundName() const override;
    QList<platform::Keychain::Entry> keyringEntries() const override;
    void startLogin(const LoginContext &context) override;
    void unbind(std::function<void()> done) override;
    // The Renren compose screen holding the GIF.
    platform::ViewController *makeComposeVC(const QByteArray &gif) override;

    // Asks for the user's name and stores it as "rr_user_name"; the call belongs to `screen`. A failure is
    // shown only when `reportFailure`.
    static void rrGetUserInfoClick(platform::ViewController *screen, bool reportFailure);
};

// The Renren row of the share and settings screens.
std::unique_ptr<NetworkService> makeRRService();
