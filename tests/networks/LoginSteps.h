#pragma once
#include "networks/OAuth2Redirect.h"
#include "networks/SignedRequest.h"
#include "networks/kaixin/KxEngine.h"
#include "networks/renren/Renren.h"
#include "networks/renren/RenrenLoginDialog.h"
#include "networks/tencent-weibo/QWeiboSyncApi.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <optional>

namespace logintest {

// Runs one login step to its end, as a login screen would, and hands back its judged reply (an empty one
// when none came within `timeoutMs`).
template <typename Start> SignedRequest::Reply awaitStep(Start start, int timeoutMs = 30000)
{
    QObject context;
    std::optional<SignedRequest::Reply> got;
    QEventLoop loop;
    start(&context, [&](const SignedRequest::Reply &r) {
        got = r;
        loop.quit();
    });
    if (!got) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return got.value_or(SignedRequest::Reply{});
}

inline SignedRequest::Reply getRequestToken(const QString &key, const QString &secret)
{
    return awaitStep(
        [&](QObject *c, SignedRequest::Done d) { QWeiboSyncApi::getRequestToken(key, secret, c, d); });
}

inline SignedRequest::Reply getAccessToken(const platform::OAuth1::Credentials &requestToken,
                                           const QString &verifier)
{
    return awaitStep([&](QObject *c, SignedRequest::Done d) {
        QWeiboSyncApi::getAccessToken(requestToken, verifier, c, d);
    });
}

inline SignedRequest::Reply getUserInfo(const platform::OAuth1::Credentials &accessToken)
{
    return awaitStep(
        [&](QObject *c, SignedRequest::Done d) { QWeiboSyncApi::getUserInfo(accessToken, c, d); });
}

inline SignedRequest::Reply requestRequestToken(KxEngine &engine)
{
    return awaitStep([&](QObject *c, SignedRequest::Done d) { engine.requestRequestToken(c, d); });
}

inline SignedRequest::Reply requestAccessToken(KxEngine &engine)
{
    return awaitStep([&](QObject *c, SignedRequest::Done d) { engine.requestAccessToken(c, d); });
}

// The Renren login's last steps for a redirect of the page asked with `state`: not ok, with nothing sent,
// for a redirect that brings no token for that state.
inline SignedRequest::Reply renrenLogInWithRedirect(const QUrl &redirect, const QString &state)
{
    const OAuth2Redirect answer = OAuth2Redirect::read(redirect, state);
    if (answer.kind != OAuth2Redirect::Kind::Token)
        return {};
    return awaitStep([&](QObject *c, SignedRequest::Done d) {
        Renren::logInWithToken(answer.accessToken, answer.expiresIn, c, d);
    });
}

// Points the program's Renren settings (API key, REST and login addresses, application id) at the peer.
inline void useRenrenPeer(const mirvotest::PeerProcess &peer)
{
    using platform::NetworkConfig;
    peer.useAs(NetworkConfig::Network::Renren, QStringLiteral("0123456789abcdef0123456789abcdef"), QString());
    const auto setting = [](const char *name) {
        return NetworkConfig::settingName(NetworkConfig::Network::Renren, QString::fromLatin1(name));
    };
    auto &env = mirvotest::TestEnv::instance();
    env.setConfig(setting("apiBase"), peer.baseUrl() + "restserver.do");
    env.setConfig(setting("graphBase"), peer.baseUrl());
    env.setConfig(setting("callback"), peer.baseUrl() + "oauth/login_success.html");
    env.setConfig(setting("appId"), "123456");
}

// A Renren login stored as the login dialog stores it, the peer's page allowed without the page.
inline SignedRequest::Reply renrenLogIn(const mirvotest::PeerProcess &peer)
{
    const QString state = OAuth2Redirect::newState();
    QUrlQuery form(Renren().authorizationUrl({RenrenLoginDialog::kPermissions}, state));
    form.addQueryItem("allow", "1");
    form.addQueryItem("account", "rrtester");
    form.addQueryItem("password", QString::fromLatin1(QUrl::toPercentEncoding("secret 密码")));
    QByteArray location;
    peer.submitForm("/oauth/authorize", form.query(QUrl::FullyEncoded).toLatin1(), &location);
    return renrenLogInWithRedirect(QUrl::fromEncoded(location), state);
}

// The rows of an OAuth 1 login's answers at its callback address: what the page sends the browser there
// with after this login's token ("query"; empty: the page's "Not now" link, error=access_denied), whether
// the login screen closes, and the alert it shows (empty: none).
inline void addCallbackAnswerRows()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("alert");
    QTest::newRow("refused by the page's link") << "" << true << "";
    QTest::newRow("refused, the error in the query") << "error=access_denied" << true << "";
    QTest::newRow("another error") << "error=server_error&error_description=Busy%20now" << true << "Busy now";
    // Form encoding: "+" is a space, "%2B" a plus.
    QTest::newRow("another error, form-encoded")
        << "error=server_error&error_description=1%2B1+logins+at+once%3F+Try+later" << true
        << "1+1 logins at once? Try later";
    QTest::newRow("neither verifier nor error") << "x=1" << false << "";
}

// True when typed keys reach a widget in `window` now, as they would not behind a busy state that
// swallows input.
inline bool windowTakesInput(QWidget *window)
{
    QLineEdit probe(window);
    probe.show();
    QTest::keyClicks(&probe, QStringLiteral("ok"));
    return probe.text() == QLatin1String("ok");
}

// A script rule for the peers: the step at `path` is taken and never answered while the test runs.
inline QJsonObject neverAnswers(const QString &path)
{
    return QJsonObject{{"path", path}, {"delay", 3600}};
}

// How long a test lets a login window take to close after Cancel. Cancel ends a waiting step at once; a
// loaded machine may still take a moment to close the window, so the tests allow for that and look
// instead for what a step left running would do after its deadline (an alert, a stored login).
constexpr int kCancelClosesMs = 10000;

// Shortens the login steps' deadline for one test.
struct ShortStepDeadline {
    double before = SignedRequest::stepDeadlineSeconds();
    explicit ShortStepDeadline(double seconds) { SignedRequest::setStepDeadlineSeconds(seconds); }
    ~ShortStepDeadline() { SignedRequest::setStepDeadlineSeconds(before); }
};

} // namespace logintest
