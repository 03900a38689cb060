/*
 * Performs one HTTP request through QNetworkAccessManager and reports its end by signal.
 * startAsynchronous clears earlier results and calls begin, which builds the body, arms the
 * overall deadline and calls send. send issues a reply with automatic redirects off and wires its
 * signals. onReplyFinished sorts out the outcome: it either follows a redirect, which calls send
 * again, or ends as done or failed. Every end emits ended first, then requestFinished or
 * requestFailed, except cancel, which emits only ended.
 */
#include "platform/net/HttpRequest.h"

#include "platform/core/BusyState.h"
#include "platform/store/Localized.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

namespace platform {

namespace {

bool isMainThread()
{
    // Without an application object, no thread counts as main, so each request uses a manager of
    // its own.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &u) {
        return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

bool isCredential(const QByteArray &header)
{
    // These are the headers dropped once a redirect leaves the origin. Names match in any case.
    for (const char *name : {"Authorization", "Cookie", "Proxy-Authorization"})
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QNetworkAccessManager *mainManager()
{
    // One manager serves every main-thread request, owned by the application. The QPointer notices
    // if it was deleted, and a new one is made.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance()); // owned by the application
    return manager;
}

bool fetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Only http or https with a host can be fetched. A relative or file: URL ends as
    // UnableToStart.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool resendable(const QByteArray &method)
{
    // Methods without a body to lose. Only these may follow a redirect to another origin, or be
    // sent again any number of times.
    return method == "GET" || method == "HEAD";
}

// An error of the connection itself, rather than one that Qt derives from the reply's status.
bool endedByTransport(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    // This relies on the enum's numbering. The connection errors and the proxy errors each form
    // one contiguous range. A proxy authentication demand comes from a status, so it is left out.
    if (error >= E::ConnectionRefusedError && error <= E::UnknownNetworkError)
        return true;
    if (error >= E::ProxyConnectionRefusedError && error <= E::UnknownProxyError)
        return error != E::ProxyAuthenticationRequiredError;
    // Not ContentReSendError: Qt reports it for a whole 307 or 308 whose body it could not rewind.
    return error == E::ProtocolFailure;
}

// Qt's HTTP channel rewinds a body to post it again when the connection closes before the reply. This body
// refuses to rewind once it has been read, which turns that resend into a failure of the reply.
class BodyReadOnce final : public QIODevice {
public:
    BodyReadOnce(const QByteArray &data, QObject *parent) : QIODevice(parent), m_data(data)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_data.size(); }
    // reset succeeds only before any read. Once the body has gone out, the channel's rewind for a
    // resend fails.
    bool reset() override { return pos() == 0 && QIODevice::reset(); }
    // Only forward seeks are allowed, because a backward one would replay bytes already sent.
    bool seek(qint64 to) override { return to >= pos() && QIODevice::seek(to); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // Reads from the current position. At the end, n is 0 and the read returns 0.
        const qint64 n = qMin(max, m_data.size() - pos());
        if (n <= 0)
            return 0;
        memcpy(out, m_data.constData() + pos(), size_t(n));
        return n;
    }
    // The device is read-only, so any write fails with -1.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
};

} // namespace

HttpRequest::HttpRequest(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    // Both timers end the request the same way. m_timer watches for inactivity on each hop.
    // m_deadline covers the whole request, redirects included.
    for (QTimer *timer : {&m_timer, &m_deadline}) {
        timer->setSingleShot(true);
        // Reported from the event loop: the receiver may destroy this request, and with it the timer.
        connect(timer, &QTimer::timeout, this, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The request may have ended between the timeout and this queued call, so only
                    // a running one fails.
                    if (m_state != State::Running)
                        return;
                    detachReply();
                    fail(Error::TimedOut);
                },
                Qt::QueuedConnection);
        });
    }
}

HttpRequest::~HttpRequest()
{
    detachReply();
}

void HttpRequest::detachReply()
{
    m_timer.stop();
    m_deadline.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Disconnected before the abort, whose finished() would otherwise reach onReplyFinished.
    // deleteLater is used because the reply may be in the middle of emitting the signal that led
    // here.
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void HttpRequest::addRequestHeader(const QByteArray &name, const QByteArray &value)
{
    // A header of the same name, in any case, takes the new value and keeps its place. Adding
    // "accept" after "Accept" updates the one header.
    for (auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

QByteArray HttpRequest::requestHeader(const QByteArray &name) const
{
    for (const auto &header : m_headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return {};
}

void HttpRequest::setPostBody(const QByteArray &body, const QByteArray &contentType)
{
    m_body = body;
    m_bodyContentType = contentType;
    // A body turns a GET into a POST. Any other method set before is kept.
    if (m_method == "GET")
        m_method = "POST";
}

QByteArray HttpRequest::responseHeader(const QByteArray &name) const
{
    for (const auto &header : m_responseHeaders)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return {};
}

// Subclasses override this to build the body when the request starts. The base version sends the
// body given to setPostBody.
void HttpRequest::buildBody(QByteArray *body, QByteArray *contentType)
{
    *body = m_body;
    *contentType = m_bodyContentType;
}

QNetworkAccessManager *HttpRequest::manager()
{
    // A request on another thread gets a manager of its own. It is created on that thread on first
    // use and lives with the request.
    if (isMainThread())
        return mainManager();
    if (!m_ownManager)
        m_ownManager = std::make_unique<QNetworkAccessManager>();
    return m_ownManager.get();
}

void HttpRequest::startAsynchronous()
{
    // A running request is not restarted. A done, failed or cancelled one may be started again,
    // with its earlier results cleared.
    if (m_state == State::Running)
        return;
    m_state = State::Running;
    m_status = 0;
    m_statusMessage.clear();
    m_responseHeaders.clear();
    m_responseData.clear();
    m_error = Error::None;
    begin();
}

void HttpRequest::begin()
{
    m_currentUrl = m_url;
    m_currentMethod = m_method;
    m_redirects = 0;
    m_withoutCredentials = false;
    m_withoutBody = false;
    m_bodyResent = false;
    buildBody(&m_sentBody, &m_sentContentType);
    // A negative m_deadlineSeconds means the default, and 0 means no deadline. The default is
    // kDefaultDeadlineSeconds plus the body size over kSlowestUploadBytesPerSecond, so a larger
    // upload gets longer. The deadline is armed once here, so it spans every redirect hop.
    const double deadline =
        m_deadlineSeconds >= 0 ? m_deadlineSeconds : defaultDeadlineSeconds(m_sentBody.size());
    if (deadline > 0)
        m_deadline.start(int(deadline * 1000));
    send();
}

double HttpRequest::defaultDeadlineSeconds(qint64 bodyBytes)
{
    // Negative byte counts count as zero.
    return kDefaultDeadlineSeconds + double(qMax<qint64>(0, bodyBytes)) / kSlowestUploadBytesPerSecond;
}

void HttpRequest::send()
{
    if (!fetchable(m_currentUrl)) {
        // Reported from the event loop, so that the caller finishes its own set-up first.
        QMetaObject::invokeMethod(
            this, [this] { fail(Error::UnableToStart); }, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(m_currentUrl);
    // Redirects are followed here, where the headers that go along can be chosen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto &[name, value] : m_headers)
        if (!m_withoutCredentials || !isCredential(name))
            request.setRawHeader(name, value);

    // After a 301 to 303 has turned the request into a GET, neither the body nor its content type
    // is sent.
    const QByteArray body = m_withoutBody ? QByteArray() : m_sentBody;
    m_bodyBytes = body.size();
    m_bodyBytesWritten = 0;
    if (!m_withoutBody && !m_sentContentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, m_sentContentType);

    // A GET with a body goes through sendCustomRequest, because get() carries none.
    if (m_currentMethod == "GET" && body.isEmpty()) {
        m_reply = manager()->get(request);
    } else if (m_currentMethod == "HEAD") {
        m_reply = manager()->head(request);
    } else {
        // The device is made without a parent, then parented to the reply, so it lives as long as
        // the reply that reads it. Each hop gets a fresh one positioned at the start of the body.
        auto *device = new BodyReadOnce(body, nullptr);
        m_reply = manager()->sendCustomRequest(request, m_currentMethod, device);
        device->setParent(m_reply); // read until the reply is done
    }

    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, &HttpRequest::onReplyFinished);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // A declared length over the limit ends the request before any of the body is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxResponseBytes) {
            detachReply();
            fail(Error::TooLarge);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // Signals from a reply that has been replaced by a redirect, or detached, are ignored.
        if (reply == m_reply)
            takeData(reply);
    });
    // The most of the body the stack has handed to the connection, whatever it reports after a failure.
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64) {
        if (reply == m_reply)
            m_bodyBytesWritten = qMax(m_bodyBytesWritten, qMin(sent, m_bodyBytes));
    });
    // Any upload or download progress restarts the inactivity timer while it runs, so only a stall
    // of m_timeOutSeconds ends the request. A value of 0 or less turns it off.
    if (m_timeOutSeconds > 0) {
        const int ms = int(m_timeOutSeconds * 1000);
        m_timer.start(ms);
        auto activity = [this, ms] {
            if (m_timer.isActive())
                m_timer.start(ms);
        };
        connect(reply, &QNetworkReply::uploadProgress, this, activity);
        connect(reply, &QNetworkReply::downloadProgress, this, activity);
    }
}

// The body is taken as it arrives, so that an oversized one is refused before it is all in memory.
void HttpRequest::takeData(QNetworkReply *reply)
{
    const QByteArray chunk = reply->readAll();
    // For example, with a 1000-byte limit, 900 bytes held and a 200-byte chunk, the total of 1100
    // is over the limit. The request fails as TooLarge, and no data is kept.
    if (m_responseData.size() + chunk.size() > m_maxResponseBytes) {
        m_responseData.clear();
        detachReply();
        fail(Error::TooLarge);
        return;
    }
    m_responseData += chunk;
}

bool HttpRequest::followRedirect(QNetworkReply *reply)
{
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty())
        return false;
    // Location may be relative. It is resolved against the current hop's URL, not the first one.
    const QUrl target = m_currentUrl.resolved(QUrl::fromEncoded(location.trimmed()));
    const bool downgrade = m_currentUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                           target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    const bool otherOrigin = !sameOrigin(m_currentUrl, target);
    const int status = m_status;
    // 301, 302 and 303 turn the next hop into a GET without a body. 307 and 308 keep the method
    // and the body.
    const bool toGet = status == 301 || status == 302 || status == 303;
    if (!resendable(m_currentMethod)) {
        // A server had the whole body: the request ends with this reply, rather than with a GET's reply
        // read as the post's. A 307 or 308 says it did not act on it, so the same body goes again, once.
        if (toGet || m_bodyResent)
            return false;
        // Only one 307 or 308 resend is allowed per request. A second redirect of the body ends
        // the request on that redirect reply.
        m_bodyResent = true;
    }
    // What a request with a body carries (a signed call, a session key, a picture) stays with its origin.
    if (!fetchable(target) || downgrade || ++m_redirects > kMaxRedirects ||
        (otherOrigin && !resendable(m_currentMethod))) {
        // The refused cases are: a target that is not http(s) with a host, a step down from https,
        // more than kMaxRedirects hops, or a method with a body sent to another origin. Returning
        // true tells onReplyFinished that fail has already ended the request.
        fail(Error::RedirectRefused);
        return true;
    }
    // Once credentials are dropped they stay dropped, even if a later hop comes back.
    if (otherOrigin)
        m_withoutCredentials = true;
    // A HEAD stays a HEAD even after a 301 to 303.
    if (toGet && m_currentMethod != "HEAD") {
        m_currentMethod = "GET";
        m_withoutBody = true;
    }
    m_currentUrl = target;
    // The redirect's own status, headers and data are cleared, so the next hop starts from empty.
    m_status = 0;
    m_statusMessage.clear();
    m_responseHeaders.clear();
    m_responseData.clear();
    send();
    return true;
}

void HttpRequest::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    m_timer.stop();
    // What remains is read before the reply goes. This read can fail the request as TooLarge,
    // which the state check below catches.
    takeData(reply);
    reply->disconnect(this);
    reply->deleteLater();
    if (m_state != State::Running)
        return; // too large

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came: a refused or broken connection, or an abort. A scheme
    // the stack does not know ends as UnableToStart.
    if (!status.isValid() || reply->error() == QNetworkReply::OperationCanceledError) {
        m_deadline.stop();
        fail(reply->error() == QNetworkReply::ProtocolUnknownError ? Error::UnableToStart
                                                                   : Error::ConnectionFailure);
        return;
    }

    m_status = status.toInt();
    if (endedByTransport(reply->error())) {
        // A status came back, but the connection ended before the reply did: the server has the request,
        // and its answer is lost.
        m_deadline.stop();
        m_statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        m_responseHeaders = reply->rawHeaderPairs();
        fail(Error::ConnectionFailure);
        return;
    }
    if (m_status == 301 || m_status == 302 || m_status == 303 || m_status == 307 || m_status == 308) {
        // When followRedirect declines, the redirect reply itself ends the request as done, with
        // its status and headers.
        if (followRedirect(reply))
            return;
    }
    m_deadline.stop();
    // The body is released once nothing more will be sent.
    m_sentBody = QByteArray();
    m_statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    m_responseHeaders = reply->rawHeaderPairs();
    // A 401 counts as a failure only when it carries a challenge. A 401 without one ends as done
    // with its status.
    if (m_status == 401 && reply->hasRawHeader("WWW-Authenticate")) {
        fail(Error::Authentication);
        return;
    }
    m_state = State::Done;
    emit ended(this, QPrivateSignal());
    emit requestFinished(this); // last: the receiver may destroy this request
}

void HttpRequest::fail(Error error)
{
    if (m_state != State::Running)
        return; // cancelled meanwhile
    m_timer.stop();
    m_deadline.stop();
    m_sentBody = QByteArray();
    m_state = State::Failed;
    m_error = error;
    emit ended(this, QPrivateSignal());
    emit requestFailed(this); // last: the receiver may destroy this request
}

void HttpRequest::cancel()
{
    // Only a queued or running request can be cancelled. It emits ended, but neither
    // requestFinished nor requestFailed.
    if (m_state != State::Running && m_state != State::Queued)
        return;
    detachReply();
    m_sentBody = QByteArray();
    m_state = State::Cancelled;
    m_error = Error::Cancelled;
    emit ended(this, QPrivateSignal());
}

void HttpRequest::startSynchronous()
{
    // The call blocks in a nested event loop until ended. On the main thread, a BusyState is held
    // for the wait.
    QEventLoop loop;
    connect(this, &HttpRequest::ended, &loop, &QEventLoop::quit);
    std::unique_ptr<BusyState> blocker;
    if (isMainThread())
        blocker = std::make_unique<BusyState>();
    startAsynchronous();
    // The loop is skipped if the request is no longer running by the time it would start.
    if (m_state == State::Running)
        loop.exec();
}

QString HttpRequest::error() const
{
    // Empty unless the request failed. A cancelled request has no error text.
    return m_state == State::Failed ? errorText(m_error) : QString();
}

QString HttpRequest::errorText(Error error)
{
    switch (error) {
    case Error::None:
        return {};
    case Error::ConnectionFailure:
        return L("A connection failure occurred");
    case Error::TimedOut:
        return L("The request timed out");
    case Error::Authentication:
        return L("Authentication needed");
    case Error::Cancelled:
        return L("The request was cancelled");
    case Error::UnableToStart:
        return L("Unable to start HTTP connection");
    case Error::RedirectRefused:
        return L("The server redirected the request to an address that cannot be followed");
    case Error::TooLarge:
        return L("The server's reply is too large");
    }
    return {};
}

QString HttpRequest::localizedStringForStatusCode(int status)
{
    static const QHash<int, const char *> texts{
        {100, "continue"},
        {101, "switching protocols"},
        {200, "no error"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "needs proxy"},
        {307, "temporarily redirected"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "unacceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {416, "requested range not satisfiable"},
        {417, "expectation failed"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "unsupported version"},
    };
    // Known codes get their own text, and any other falls into its class by hundreds. For example,
    // 418 gives "client error". Anything below 100 or from 500 up, such as 99 or 600, reads
    // "server error".
    if (const auto it = texts.constFind(status); it != texts.constEnd())
        return L(*it);
    if (status >= 100 && status < 200)
        return L("informational");
    if (status >= 200 && status < 300)
        return L("success");
    if (status >= 300 && status < 400)
        return L("redirected");
    if (status >= 400 && status < 500)
        return L("client error");
    return L("server error");
}

} // namespace platform
