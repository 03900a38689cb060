/*
 * Drives a Python fake server as a child process. start() launches it with "--port 0" and the
 * extra arguments, then takes the first line it prints as its port. The destructor closes the
 * child's input and waits, killing it after 3 s. All talk with the peer goes through exchange(), a
 * blocking HTTP/1.1 request over a fresh socket with Connection: close. control() wraps exchange()
 * for JSON calls to the /__peer/ routes, which requests(), script(), reset(), state() and
 * mergeState() use. useAs() writes the peer's base URL and a key pair into the program's settings
 * through TestEnv.
 */
#include "support/PeerProcess.h"

#include "support/TestEnv.h"

#include "platform/net/NetworkConfig.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>

namespace mirvotest {

const QString PeerProcess::kSinaAppKey = QStringLiteral("3811234567");
const QString PeerProcess::kSinaAppSecret = QStringLiteral("0a46fc85654be9ab03e7805a8788162e");
const QString PeerProcess::kSinaToken = QStringLiteral("token-1001");
const QString PeerProcess::kSinaTokenSecret = QStringLiteral("tokensecret-1001");
const QString PeerProcess::kSinaLogin = QStringLiteral("mirvo@example.com");
const QString PeerProcess::kSinaPassword = QStringLiteral("pass word 密码");

PeerProcess::PeerProcess(const QString &script, const QStringList &arguments)
    : m_script(script), m_arguments(arguments)
{
}

PeerProcess::~PeerProcess()
{
    // A peer that never started, or has already exited, needs no stopping.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the peer exits at the end of its input
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool PeerProcess::start(QString *error)
{
    // The peer's stderr goes straight to the test's stderr, while stdout stays readable here for
    // the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(pythonExecutable(), QStringList{peersDir() + QLatin1Char('/') + m_script,
                                                    QStringLiteral("--port"), QStringLiteral("0")} +
                                            m_arguments);
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("cannot start %1: %2").arg(m_script, m_process.errorString());
        return false;
    }
    const QDeadlineTimer deadline(15000);
    // Waits until a whole line is in, 15 s pass, or the peer stops running.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    bool ok = false;
    // A printed "43517" gives port 43517, while a missing line or a non-number leaves `ok` false.
    m_port = m_process.canReadLine() ? m_process.readLine().trimmed().toUShort(&ok) : 0;
    if (!ok || m_port == 0) {
        if (error)
            *error = QStringLiteral("%1 printed no port").arg(m_script);
        return false;
    }
    return true;
}

bool PeerProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString PeerProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QUrl PeerProcess::url(const QString &pathAndQuery) const
{
    QString rest = pathAndQuery;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return QUrl(baseUrl() + rest, QUrl::TolerantMode);
}

// A plain blocking exchange: no event loop runs, so the test's own requests are not disturbed.
QByteArray PeerProcess::exchange(const QByteArray &method, const QString &path, const QByteArray &body,
                                 const QByteArray &contentType, QByteArray *head) const
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(5000))
        return {};
    // Content-Length is sent even for an empty body, as "0".
    QByteArray request = method + ' ' + path.toUtf8() +
                         " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) +
                         "\r\nConnection: close\r\nContent-Type: " + contentType + "\r\n" +
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray reply;
    const QDeadlineTimer deadline(10000);
    // With Connection: close, the reply is complete once the peer closes; otherwise reading stops
    // after 10 s.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    // Bytes that arrived together with the close are still buffered, so they are taken once more.
    reply += socket.readAll();
    const qsizetype split = reply.indexOf("\r\n\r\n");
    // A reply with no blank line after its headers counts as a failure, and the result is empty.
    if (split < 0)
        return {};
    if (head)
        *head = reply.left(split);
    return reply.mid(split + 4);
}

QByteArray PeerProcess::control(const QByteArray &method, const QString &path, const QByteArray &body) const
{
    return exchange(method, path, body, "application/json", nullptr);
}

QByteArray PeerProcess::submitForm(const QString &path, const QByteArray &formBody,
                                   QByteArray *location) const
{
    QByteArray head;
    const QByteArray body = exchange("POST", path, formBody, "application/x-www-form-urlencoded", &head);
    if (location) {
        location->clear();
        // Header names are matched without regard to case, and mid(9) drops "location:"; if there
        // are several, the last one wins.
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("location:"))
                *location = line.mid(9).trimmed();
    }
    return body;
}

QJsonArray PeerProcess::requests(const QString &path) const
{
    const QJsonArray all =
        QJsonDocument::fromJson(control("GET", QStringLiteral("/__peer/requests"))).array();
    // An empty path means no filter.
    if (path.isEmpty())
        return all;
    QJsonArray out;
    for (const QJsonValue &r : all)
        if (r[QStringLiteral("path")].toString() == path)
            out.append(r);
    return out;
}

QJsonObject PeerProcess::lastRequest(const QString &path) const
{
    const QJsonArray all = requests(path);
    // The peer lists its requests oldest first, so the last entry is the newest; an empty object
    // means none.
    return all.isEmpty() ? QJsonObject() : all.last().toObject();
}

void PeerProcess::clearRequests()
{
    control("DELETE", QStringLiteral("/__peer/requests"));
}

void PeerProcess::script(const QJsonObject &rule)
{
    control("POST", QStringLiteral("/__peer/script"), QJsonDocument(rule).toJson(QJsonDocument::Compact));
}

void PeerProcess::reset()
{
    control("POST", QStringLiteral("/__peer/reset"));
}

QJsonObject PeerProcess::state() const
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/__peer/state"))).object();
}

void PeerProcess::mergeState(const QJsonObject &values)
{
    control("POST", QStringLiteral("/__peer/state"), QJsonDocument(values).toJson(QJsonDocument::Compact));
}

void PeerProcess::useAsSinaWeibo() const
{
    useAs(platform::NetworkConfig::Network::SinaWeibo, kSinaAppKey, kSinaAppSecret);
}

void PeerProcess::useAs(platform::NetworkConfig::Network network, const QString &appKey,
                        const QString &appSecret) const
{
    using platform::NetworkConfig;
    TestEnv &env = TestEnv::instance();
    // Each key is named through NetworkConfig::settingName for this network, so the program reads
    // the peer's address and keys in place of the real service's.
    env.setConfig(NetworkConfig::settingName(network, QStringLiteral("apiBase")), baseUrl());
    env.setConfig(NetworkConfig::settingName(network, QStringLiteral("appKey")), appKey);
    env.setConfig(NetworkConfig::settingName(network, QStringLiteral("appSecret")), appSecret);
}

} // namespace mirvotest
