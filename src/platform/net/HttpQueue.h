#pragma once
#include "platform/net/HttpRequest.h"

#include <QList>
#include <QObject>
#include <memory>

namespace platform {

// A queue of requests (the avatar downloads) that runs a few at a time, in the order they were added.
// It owns its requests: each is destroyed after it has reported, or when it is cancelled.
class HttpQueue : public QObject {
    Q_OBJECT
public:
    explicit HttpQueue(QObject *parent = nullptr);
    ~HttpQueue() override;

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const { return m_maxConcurrent; }
    // Starts the request now when a place is free, else when one frees.
    void addOperation(std::unique_ptr<HttpRequest> request);
    // Cancels every queued and running request; none reports.
    void cancelAllOperations();
    int requestsCount() const { return int(m_waiting.size() + m_running.size()); }

private:
    void startNext();
    void remove(HttpRequest *request);

    int m_maxConcurrent = 4;
    bool m_cancelling = false;
    QList<HttpRequest *> m_waiting; // owned
    QList<HttpRequest *> m_running; // owned
};

} // namespace platform
