#pragma once
#include "platform/net/HttpFormRequest.h"
#include "platform/net/PostOutcome.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

class KxEngine;

// The signed request base of the Kaixin001 API calls. A GET goes to the address with the OAuth fields in
// an "Authorization" header. A POST is multipart: the address's query pairs are signed and dropped from
// the address, the dictionary's text values and the OAuth fields travel as form fields, and each data value
// as a file part named after its key (image/gif). Signed with the engine's consumer and access token,
// 10 s. Main thread; the reply or the failure reaches the subclass once, from the event loop.
class KxURLConnection : public QObject {
    Q_OBJECT
public:
    // Ordered like the caller wrote them; a value is text (QString), data (QByteArray) or an image.
    using Parameters = QList<QPair<QString, QVariant>>;

    KxURLConnection(std::shared_ptr<KxEngine> engine, QObject *parent = nullptr);
    ~KxURLConnection() override;

    void setNeedsSignature(bool needs) { m_needsSignature = needs; }
    int statusCode() const { return m_status; }
    QByteArray statusText() const { return m_statusText; }
    KxEngine *engine() const { return m_engine.get(); }
    // How the request ended, once it has (readReply reads a complete reply).
    const platform::PostOutcome &outcome() const { return m_outcome; }

protected:
    void sendGet(const QString &address);
    // Adds the OAuth fields to `parameters` (so the caller's dictionary must be mutable) and sends it.
    void sendPost(const QString &address, Parameters &parameters);

    virtual void URLConnectionDidFinishLoading(const QString &text) = 0;
    // The request that failed: its error, and what it records of what went out.
    virtual void URLConnectionDidFailWithError(const platform::HttpRequest &request) = 0;
    // The API's reading of a complete reply; by default neither a success nor a refusal.
    virtual platform::PostOutcome::Reading readReply(int status, const QByteArray &body) const;

private:
    void start(std::unique_ptr<platform::HttpRequest> request);

    std::shared_ptr<KxEngine> m_engine;
    bool m_needsSignature = false;
    std::unique_ptr<platform::HttpRequest> m_request;
    int m_status = 0;
    QByteArray m_statusText;
    platform::PostOutcome m_outcome;
};
