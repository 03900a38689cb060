#pragma once
#include <QByteArrayList>
#include <QMutex>
#include <QThread>

namespace mirvotest {

// A tiny HTTP server on 127.0.0.1 with its own thread, so it answers even while the test's main thread
// is blocked in a synchronous request. It records each request's body and answers with `status`; with
// kTrickle it answers one byte every 200 ms and never finishes the status line.
class LocalCollector : public QThread {
public:
    static constexpr int kTrickle = -1;
    explicit LocalCollector(int status = 200);
    ~LocalCollector() override;

    quint16 port() const { return m_port; }
    QString url(const QString &path = QStringLiteral("/collect")) const;
    QByteArrayList bodies() const;
    QByteArrayList requestLines() const;

protected:
    void run() override;

private:
    int m_status;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QByteArrayList m_bodies, m_requestLines;
};

} // namespace mirvotest
