/*
 * Runs owned requests a few at a time, in the order they were added. addOperation takes a request
 * from its parent and appends it to m_waiting. startNext moves requests from the front into
 * m_running while fewer than m_maxConcurrent run. Each request's ended() removes it and starts the
 * next.
 */
#include "platform/net/HttpQueue.h"

namespace platform {

HttpQueue::HttpQueue(QObject *parent) : QObject(parent) {}

HttpQueue::~HttpQueue()
{
    // Each request is disconnected first, so its destroyed() handler does not edit the lists
    // during teardown.
    for (HttpRequest *request : m_waiting + m_running) {
        request->disconnect(this);
        delete request;
    }
}

void HttpQueue::setMaxConcurrentOperationCount(int count)
{
    // Counts below 1 become 1, so the queue cannot stall. Raising the count starts waiting
    // requests at once.
    m_maxConcurrent = qMax(1, count);
    startNext();
}

void HttpQueue::addOperation(std::unique_ptr<HttpRequest> request)
{
    if (!request)
        return;
    HttpRequest *r = request.release();
    r->setParent(nullptr);
    r->m_state = HttpRequest::State::Queued;
    connect(r, &HttpRequest::ended, this, [this](HttpRequest *ended) { remove(ended); });
    // A request deleted elsewhere leaves both lists, so neither keeps a dangling pointer.
    connect(r, &QObject::destroyed, this, [this, r] {
        m_waiting.removeOne(r);
        m_running.removeOne(r);
    });
    m_waiting.append(r);
    startNext();
}

void HttpQueue::remove(HttpRequest *request)
{
    if (!m_waiting.removeOne(request) && !m_running.removeOne(request))
        return;
    request->disconnect(this);
    // The request is still emitting its callbacks; it goes once they are done.
    request->deleteLater();
    startNext();
}

void HttpQueue::startNext()
{
    // While cancelling, no waiting request is started when another's ended() frees a place.
    while (!m_cancelling && m_running.size() < m_maxConcurrent && !m_waiting.isEmpty()) {
        HttpRequest *request = m_waiting.takeFirst();
        m_running.append(request);
        request->startAsynchronous();
    }
}

void HttpQueue::cancelAllOperations()
{
    m_cancelling = true;
    const QList<HttpRequest *> all = m_waiting + m_running;
    for (HttpRequest *request : all)
        request->cancel(); // each leaves the queue through ended()
    m_cancelling = false;
}

} // namespace platform
