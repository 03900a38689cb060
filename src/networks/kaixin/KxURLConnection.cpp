/*
 * Base of the signed Kaixin001 API calls. A subclass calls sendGet or sendPost, which sign the
 * request when signing is on and an engine exists. start then applies the 10 s time-out, wires the
 * end handlers and starts the request. At the end, the status is recorded, readReply's verdict
 * becomes outcome(), the request goes to deleteLater, and only then does the subclass hook run.
 */
#include "networks/kaixin/KxURLConnection.h"

#include "networks/kaixin/KxEngine.h"
#include "platform/net/OAuth1.h"

#include <QImage>

using platform::HttpFormRequest;
using platform::HttpRequest;
using platform::OAuth1;

KxURLConnection::KxURLConnection(std::shared_ptr<KxEngine> engine, QObject *parent)
    : QObject(parent), m_engine(engine ? std::move(engine) : KxEngine::currentEngine())
{
}

KxURLConnection::~KxURLConnection() = default;

void KxURLConnection::sendGet(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    auto request = std::make_unique<HttpRequest>(url);
    // Signing is off by default, and then the GET goes out with no Authorization header.
    if (m_needsSignature && m_engine)
        request->addRequestHeader(
            "Authorization", OAuth1::authorizationHeader(url, "GET", std::nullopt, m_engine->credentials()));
    start(std::move(request));
}

void KxURLConnection::sendPost(const QString &address, Parameters &parameters)
{
    QUrl url(address, QUrl::TolerantMode);
    // The query is taken off the address and handed to formFields only for signing. For example,
    // ".../x?a=1" has a=1 signed while the request goes to ".../x".
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    url.setQuery(QString());
    if (m_needsSignature && m_engine) {
        for (const auto &[name, value] : OAuth1::formFields(url, "POST", query, m_engine->credentials()))
            parameters.append({name, value});
    }
    auto request = std::make_unique<HttpFormRequest>(url);
    // A QByteArray becomes an image/gif file part named and filed under its key. QImage values are
    // skipped, and every other value is sent as text through toString.
    for (const auto &[key, value] : parameters) {
        if (value.typeId() == QMetaType::QByteArray)
            request->addDataWithFileNameAndContentTypeForKey(value.toByteArray(), key,
                                                             QStringLiteral("image/gif"), key);
        else if (value.typeId() != QMetaType::QImage)
            request->addPostValueForKey(value.toString(), key);
    }
    start(std::move(request));
}

platform::PostOutcome::Reading KxURLConnection::readReply(int, const QByteArray &) const
{
    return {};
}

void KxURLConnection::start(std::unique_ptr<HttpRequest> request)
{
    m_request = std::move(request);
    m_request->setTimeOutSeconds(KxEngine::kTimeOutSeconds);
    const auto judge = [this](const HttpRequest &r) {
        m_outcome = platform::PostOutcome::of(
            r, [this](int status, const QByteArray &body) { return readReply(status, body); });
    };
    // The subclass may end its own life in its report: hand the request to the event loop first.
    m_request->onFinished(this, [this, judge](HttpRequest *r) {
        // The status, message and body are read before the request is released. m_request is empty
        // by the time the hook runs, so the hook may start another request.
        m_status = r->responseStatusCode();
        m_statusText = r->responseStatusMessage();
        judge(*r);
        const QString text = r->responseString();
        m_request.release()->deleteLater();
        URLConnectionDidFinishLoading(text);
    });
    m_request->onFailed(this, [this, judge](HttpRequest *r) {
        // The failure path records only the status code and the outcome before handing the request
        // to the subclass.
        m_status = r->responseStatusCode();
        judge(*r);
        m_request.release()->deleteLater();
        URLConnectionDidFailWithError(*r);
    });
    m_request->startAsynchronous();
}
