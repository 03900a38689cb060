#pragma once
#include "share/NetworkService.h"

// A network whose login and compose screens this version does not have: never bound, and its login only
// says so. Each such network registers one with its own name, icon and delay.
class UnavailableNetworkService : public NetworkService {
public:
    using NetworkService::NetworkService;

    bool isBound() const override { return false; }
    QString boundName() const override { return {}; }
    void startLogin(const LoginContext &context) override;
    void unbind() override {}
    platform::ViewController *makeComposeVC(const QByteArray &) override { return nullptr; }
};
