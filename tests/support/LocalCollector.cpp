/*
 * Runs a small HTTP listener on a thread of its own. The constructor starts the thread and spins
 * until run() has stored the bound port under the mutex. run() then serves connections in the
 * thread's event loop until the destructor quits it and joins. Each connection collects bytes
 * until the header end and the announced body are in, then records the request line and the body
 * under the mutex. It then either answers with the set status and closes, or for kTrickle writes
 * one byte every 200 ms. bodies() and requestLines() return the lists by value, under the same
 * mutex, so the test thread can read while requests are recorded.
 */
#include "support/LocalCollector.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace mirvotest {

LocalCollector::LocalCollector(int status) : m_status(status)
{
    // run() now executes on the new thread, which owns the server and its sockets.
    start();
    // run() stores the port, then starts its loop; wait for it.
    while (true) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_port)
                break;
        }
        QThread::msleep(5);
    }
}

LocalCollector::~LocalCollector()
{
    // quit() ends run()'s exec(), and wait() joins the thread, so the server and sockets are gone
    // before the members they use.
    quit();
    wait();
}

QString LocalCollector::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QByteArrayList LocalCollector::bodies() const
{
    QMutexLocker lock(&m_mutex);
    return m_bodies;
}

QByteArrayList LocalCollector::requestLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_requestLines;
}

void LocalCollector::run()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, read back below.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            // Held by a shared pointer so that every readyRead call of this one connection appends
            // to the same buffer.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                qsizetype length = 0;
                // The match ignores case, and mid(15) skips the 15 characters of
                // "content-length:", so "Content-Length: 12\r" gives 12.
                for (const QByteArray &line : buffer->left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                // For example, with the header end at 40 and a length of 12, the request is whole
                // only at 56 bytes.
                if (buffer->size() < end + 4 + length)
                    return;
                {
                    QMutexLocker lock(&m_mutex);
                    m_requestLines.append(buffer->left(buffer->indexOf("\r\n")));
                    m_bodies.append(buffer->mid(end + 4, length));
                }
                if (m_status == kTrickle) {
                    auto *drip = new QTimer(s);
                    QObject::connect(drip, &QTimer::timeout, s, [s] { s->write("H"); });
                    drip->start(200);
                    return;
                }
                s->write("HTTP/1.1 " + QByteArray::number(m_status) +
                         " X\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n");
                s->disconnectFromHost();
            });
            // Each socket deletes itself once the client or the server has closed it.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    {
        QMutexLocker lock(&m_mutex);
        m_port = server.serverPort();
    }
    exec();
}

} // namespace mirvotest
