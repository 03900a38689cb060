#pragma once
#include "share/NetworkService.h"

#include <memory>

// The Qzone row of the share and settings screens: bound while ZOQzone is connected; the login is
// ZOQzone's, made for the screen that asked and ending with it.
class ZOQzoneService : public NetworkService {
public:
    ZOQzoneService();

    bool isBound() const override;
    QString boundName() const override;
    QList<platform::Keychain::Entry> keyringEntries() const override;
    void startLogin(const LoginContext &context) override;
    void unbind(std::function<void()> done) override;
    platform::ViewController *makeComposeVC(const QByteArray &gif) override;
};

std::unique_ptr<NetworkService> makeZOQzoneService();
