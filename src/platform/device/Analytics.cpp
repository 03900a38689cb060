#include "platform/device/Analytics.h"
#include "platform/core/BackgroundTask.h"
#include "platform/store/Config.h"
#include "platform/store/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QWaitCondition>
#include <algorithm>
#include <deque>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kTimeoutMs = 5000;       // one record, the whole exchange
constexpr int kErrorDeadlineMs = 3000; // an error report: the queue before it and its own post
constexpr int kQuitJoinMs = 1000;      // how long the sender's going waits for a record on its way

QMutex g_mutex; // guards g_sessionKey and the log file
QString g_sessionKey;

// A plain blocking HTTP/1.1 POST: it needs no event loop, so it works from any thread, the crash path
// included. True when the collector answered with a 2xx status before `deadline`, which bounds the whole
// exchange, so a collector that trickles its answer cannot hold the caller.
bool post(const QUrl &url, const QByteArray &body, QDeadlineTimer deadline)
{
    const bool tls = url.scheme() == QLatin1String("https");
    if (!tls && url.scheme() != QLatin1String("http"))
        return false;
    auto left = [&deadline] { return int(std::max<qint64>(0, deadline.remainingTime())); };
    std::unique_ptr<QTcpSocket> socket;
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        auto *ssl = new QSslSocket;
        socket.reset(ssl);
        ssl->connectToHostEncrypted(url.host(), port);
        if (!ssl->waitForEncrypted(left()))
            return false;
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(url.host(), port);
        if (!socket->waitForConnected(left()))
            return false;
    }
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toUtf8();
    if (url.port() != -1)
        request += ':' + QByteArray::number(url.port());
    request += "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    socket->write(request);
    while (socket->bytesToWrite() > 0)
        if (deadline.hasExpired() || !socket->waitForBytesWritten(left()))
            return false;
    // Only the status line matters.
    constexpr qsizetype kMaxStatusLine = 1024;
    QByteArray reply;
    while (!reply.contains("\r\n") && reply.size() < kMaxStatusLine) {
        if (deadline.hasExpired() || !socket->waitForReadyRead(left()))
            break;
        reply += socket->read(kMaxStatusLine);
    }
    socket->abort();
    if (!reply.contains("\r\n"))
        return false;
    const QList<QByteArray> status = reply.left(reply.indexOf("\r\n")).split(' ');
    return status.size() >= 2 && status.at(0).startsWith("HTTP/") && status.at(1).startsWith('2');
}

// Where the log's last whole line ends: an append the end of the program cut off leaves part of a line after
// it. The whole size when the log cannot be read.
qint64 wholeLinesEnd(int fd, qint64 size)
{
    char chunk[4096];
    for (qint64 end = size; end > 0;) {
        const qint64 start = std::max<qint64>(0, end - qint64(sizeof chunk));
        if (::pread(fd, chunk, size_t(end - start), start) != end - start)
            return size;
        for (qint64 i = end - start; i > 0; --i)
            if (chunk[i - 1] == '\n')
                return start + i;
        end = start;
    }
    return 0;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// Only whole lines: a record the disk has no room for is cut back off, and a part of a line left before it
// goes first, so every line of the log reads.
bool appendToFile(const QByteArray &line)
{
    QMutexLocker lock(&g_mutex);
    const QString path = Analytics::logFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    const qint64 end = wholeLinesEnd(fd, st.st_size);
    const bool ok = (end == st.st_size || ::ftruncate(fd, end) == 0) && writeAll(fd, line + '\n');
    if (!ok) {
        const int cut = ::ftruncate(fd, end);
        Q_UNUSED(cut) // nothing more can be done
    }
    ::close(fd);
    return ok;
}

QUrl collectorUrl()
{
    const QString collector = Config::string(QStringLiteral("analytics/collector"));
    return collector.isEmpty() ? QUrl() : QUrl(collector);
}

void deliver(const QJsonObject &record)
{
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QUrl url = collectorUrl();
    if (url.isValid() && post(url, body, QDeadlineTimer(kTimeoutMs)))
        return;
    // Without a collector, or when it cannot be reached, the record is kept on disk.
    appendToFile(body);
}

QJsonObject makeRecord(const QString &type)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    QMutexLocker lock(&g_mutex);
    o.insert(QStringLiteral("key"), g_sessionKey);
    return o;
}

// Records waiting to be sent, in the order they were made. Shared with the sender's job, which may
// outlive everything else when a collector holds up the last record at quit.
struct Queue {
    QMutex mutex;
    QWaitCondition changed;
    std::deque<QJsonObject> records;
    bool sending = false;
    bool stopping = false;

    // True when every record was sent before the deadline.
    bool waitUntilEmpty(QDeadlineTimer deadline)
    {
        QMutexLocker lock(&mutex);
        while (!records.empty() || sending)
            if (!changed.wait(&mutex, deadline))
                return false;
        return true;
    }
};

std::shared_ptr<Queue> &sharedQueue()
{
    static auto q = std::make_shared<Queue>();
    return q;
}

void sendAll(const std::shared_ptr<Queue> &q)
{
    QMutexLocker lock(&q->mutex);
    for (;;) {
        while (q->records.empty() && !q->stopping)
            q->changed.wait(&q->mutex);
        if (q->records.empty())
            return;
        const QJsonObject record = q->records.front();
        q->records.pop_front();
        q->sending = true;
        lock.unlock();
        deliver(record);
        lock.relock();
        q->sending = false;
        q->changed.wakeAll();
    }
}

// One sender for the whole program, on the main thread; it goes with the application object.
class Sender : public QObject {
public:
    explicit Sender(QObject *parent) : QObject(parent)
    {
        m_task.setJoinTimeout(kQuitJoinMs);
        m_task.start([q = sharedQueue()](const BackgroundTask &) { sendAll(q); });
    }
    ~Sender() override
    {
        const std::shared_ptr<Queue> &q = sharedQueue();
        const QMutexLocker lock(&q->mutex);
        q->stopping = true;
        q->changed.wakeAll();
    }

private:
    BackgroundTask m_task{this};
};

void startSender()
{
    static QPointer<Sender> sender;
    if (!sender)
        sender = new Sender(QCoreApplication::instance());
}

void enqueue(const QJsonObject &record)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        deliver(record);
        return;
    }
    const std::shared_ptr<Queue> &q = sharedQueue();
    {
        const QMutexLocker lock(&q->mutex);
        q->records.push_back(record);
        q->changed.wakeAll();
    }
    if (QThread::currentThread() == app->thread())
        startSender();
    else
        QMetaObject::invokeMethod(app, &startSender, Qt::QueuedConnection);
}

} // namespace

QString Analytics::logFilePath()
{
    return Paths::library() + QStringLiteral("/analytics.jsonl");
}

void Analytics::startSession(const QString &key)
{
    {
        QMutexLocker lock(&g_mutex);
        g_sessionKey = key;
    }
    enqueue(makeRecord(QStringLiteral("session")));
}

void Analytics::logEvent(const QString &name)
{
    QJsonObject o = makeRecord(QStringLiteral("event"));
    o.insert(QStringLiteral("name"), name);
    enqueue(o);
}

void Analytics::logError(const QString &name, const QString &message, const QString &exception)
{
    QJsonObject o = makeRecord(QStringLiteral("error"));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("exception"), exception);
    // The report is on disk before anything can go wrong on the network; the collector then gets what
    // time is left. A crashing process must end soon, however slow the collector is.
    // Records queued before the report go first, unless the collector holds them up.
    const QDeadlineTimer deadline(kErrorDeadlineMs);
    const std::shared_ptr<Queue> &q = sharedQueue();
    q->waitUntilEmpty(QDeadlineTimer(kErrorDeadlineMs / 3));
    const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    appendToFile(body);
    const QUrl url = collectorUrl();
    if (url.isValid() && q->waitUntilEmpty(deadline) && !deadline.hasExpired())
        post(url, body, deadline);
}

bool Analytics::flush(int msecs)
{
    return sharedQueue()->waitUntilEmpty(QDeadlineTimer(msecs));
}

} // namespace platform
