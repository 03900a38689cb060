#pragma once
#include "networks/LoginSteps.h"
#include "support/PeerProcess.h"

#include "networks/kaixin/KxEngine.h"

#include <QUrlQuery>
#include <memory>

namespace kxtest {

// The key pair the Kaixin001 peer knows.
inline const QString kAppKey = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString kAppSecret = QStringLiteral("fedcba9876543210fedcba9876543210");

// Starts the peer and points the program's Kaixin001 settings at it.
inline bool startPeer(mirvotest::PeerProcess &peer, QString *error)
{
    if (!peer.start(error))
        return false;
    peer.useAs(platform::NetworkConfig::Network::Kaixin001, kAppKey, kAppSecret);
    return true;
}

// An engine as start-up makes it, with the peer's key pair.
inline std::shared_ptr<KxEngine> newEngine(AppDelegate *delegate)
{
    auto engine = std::make_shared<KxEngine>(delegate, QStringLiteral("basic create_records"));
    engine->setConsumerKey(kAppKey);
    engine->setConsumerSecret(kAppSecret);
    return engine;
}

// Request token, the peer's login page allowed by its account, the exchange.
inline SignedRequest::Reply logIn(const mirvotest::PeerProcess &peer, KxEngine &engine)
{
    if (!logintest::requestRequestToken(engine).ok)
        return {};
    QByteArray location;
    peer.submitForm("/oauth/authorize",
                    "oauth_token=" + engine.requestToken().toUtf8() +
                        "&account=kxtester&password=secret%20%E5%AF%86%E7%A0%81&allow=1",
                    &location);
    engine.setPin(QUrlQuery(QUrl::fromEncoded(location)).queryItemValue("oauth_verifier"));
    return logintest::requestAccessToken(engine);
}

} // namespace kxtest
