#pragma once
#include "share/NetworkService.h"

// Sina Weibo in the share and settings tables: bound while the defaults hold "mLoginID"; its login is
// AccountMgrVC (user name and password).
class SinaWeiboService : public NetworkService {
public:
    SinaWeiboService();

    bool isBound() const override;
    QString boundName() const override;
    void startLogin(const LoginContext &context) override;
    void unbind(std::function<void()> done) override;
    // The Sina Weibo compose screen holding the GIF.
    platform::ViewController *makeComposeVC(const QByteArray &gif) override;
    Presentation composePresentation(bool rerun) const override;
};
