#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/net/NetworkConfig.h"

namespace mirvotest {

// A fake network server of tests/peers, run for one test: started on a free port of 127.0.0.1, talked to
// through its control routes (recorded requests, scripted answers, state), stopped when this object goes.
class PeerProcess {
public:
    // `script` is a file name in tests/peers, e.g. "sina_weibo_peer.py".
    explicit PeerProcess(const QString &script, const QStringList &arguments = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts the peer and waits for the port it prints; false (and `error` set) when it does not come up.
    bool start(QString *error = nullptr);
    bool isRunning() const;
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>/"
    QUrl url(const QString &pathAndQuery) const;

    // The recorded requests, oldest first; with a path, only those to it.
    QJsonArray requests(const QString &path = {}) const;
    QJsonObject lastRequest(const QString &path = {}) const;
    void clearRequests();
    // Scripts the answer of a route (see tests/peers/peerlib.py): e.g. {"path": "/x", "delay": 3}.
    void script(const QJsonObject &rule);
    void reset();
    QJsonObject state() const;
    void mergeState(const QJsonObject &values);

    // The Sina Weibo peer: its application key pair and the bound account's token pair.
    static const QString kSinaAppKey, kSinaAppSecret, kSinaToken, kSinaTokenSecret, kSinaLogin, kSinaPassword;
    // Points the program's Sina Weibo settings at this peer, with the peer's key pair.
    void useAsSinaWeibo() const;
    // Points a network's API address at this peer, with the given key pair.
    void useAs(platform::NetworkConfig::Network network, const QString &appKey,
               const QString &appSecret) const;

    // Submits a URL-encoded form as a browser would, without following a redirect; the reply body, and in
    // `location` the redirect's target, if any.
    QByteArray submitForm(const QString &path, const QByteArray &formBody,
                          QByteArray *location = nullptr) const;

    // One control call; the reply body, or an empty array on failure.
    QByteArray control(const QByteArray &method, const QString &path, const QByteArray &body = {}) const;

private:
    QByteArray exchange(const QByteArray &method, const QString &path, const QByteArray &body,
                        const QByteArray &contentType, QByteArray *head) const;
    QString m_script;
    QStringList m_arguments;
    mutable QProcess m_process;
    quint16 m_port = 0;
};

} // namespace mirvotest
