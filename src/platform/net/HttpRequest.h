#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

// One HTTP request over QNetworkAccessManager. Create it on the thread that will run it (normally the main
// thread), set it up, then startAsynchronous(): exactly one of requestFinished / requestFailed follows on
// that thread, unless the request is cancelled or destroyed first, which reports nothing. A whole reply with
// any HTTP status counts as finished; one whose connection ends before its end fails with ConnectionFailure
// and keeps the status that came (see PostOutcome for what that says of a post). Failures are worded as the
// device platform words them (errorText()). Only http and https addresses are fetched. Redirects are followed
// (at most kMaxRedirects), never to another scheme than http(s) nor from https down to http; one that changes
// scheme, host or port goes without the credentials ("Authorization", "Cookie", "Proxy-Authorization"). A
// reply larger than maxResponseBytes() fails as it arrives. Works under a plain QCoreApplication.
//
// Only GET and HEAD are ever sent twice by the transport (on a kept-alive connection that closed under
// them). Any other request goes out at most once: when its connection closes before a reply, it fails with
// ConnectionFailure, and whether to post again is judged by PostOutcome, from what the request records of
// its last hop: how much of the body was handed to the connection, and whether a status came back. Such a
// request follows no 301, 302 or 303: it finishes with that reply, which is the answer to its body. A 307 or
// 308 on its own origin sends the same method and body again, once; a second one finishes the request, and
// one to another origin fails with RedirectRefused. Qt's own redirect policies are not used: they turn a
// POST into a GET on 301-303 and resend a body on 307/308 to wherever the policy allows.
//
// Every request has a total deadline besides the inactivity time-out (see setDeadlineSeconds()).
//
// The owner keeps the request (a Qt parent or a unique_ptr) and may destroy it from its own callbacks.
// Connect callbacks with a context object (onFinished/onFailed) so that they never reach a destroyed screen.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    enum class Error {
        None,
        ConnectionFailure,
        TimedOut,
        Authentication,
        Cancelled,
        UnableToStart,
        RedirectRefused,
        TooLarge
    };
    static constexpr double kDefaultTimeOutSeconds = 10.0;
    // The whole of an API call, and what an upload adds per byte of its body.
    static constexpr double kDefaultDeadlineSeconds = 30.0;
    static constexpr double kSlowestUploadBytesPerSecond = 16 * 1024;
    static constexpr int kMaxRedirects = 10;
    // API replies are small; avatars and pages ask for the larger cap.
    static constexpr qint64 kDefaultMaxResponseBytes = 8 << 20;
    static constexpr qint64 kLargeMaxResponseBytes = 64 << 20;

    explicit HttpRequest(const QUrl &url, QObject *parent = nullptr);
    ~HttpRequest() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    QByteArray requestMethod() const { return m_method; }
    void setRequestMethod(const QByteArray &method) { m_method = method.toUpper(); }
    // Sets a header, replacing one of the same name.
    void addRequestHeader(const QByteArray &name, const QByteArray &value);
    QByteArray requestHeader(const QByteArray &name) const;
    // Seconds without any traffic before the request fails with "The request timed out"; 0 waits forever.
    void setTimeOutSeconds(double seconds) { m_timeOutSeconds = seconds; }
    double timeOutSeconds() const { return m_timeOutSeconds; }
    // Seconds from the start after which the request fails with "The request timed out" however much
    // traffic there is. Unless set, defaultDeadlineSeconds() of the body that is sent; 0 sets no bound.
    void setDeadlineSeconds(double seconds) { m_deadlineSeconds = seconds; }
    // The bound set, or -1 for the default.
    double deadlineSeconds() const { return m_deadlineSeconds; }
    // kDefaultDeadlineSeconds, plus the body's time at kSlowestUploadBytesPerSecond.
    static double defaultDeadlineSeconds(qint64 bodyBytes);
    void setMaxResponseBytes(qint64 bytes) { m_maxResponseBytes = bytes; }
    qint64 maxResponseBytes() const { return m_maxResponseBytes; }
    // A raw body; a GET request with a body becomes a POST.
    void setPostBody(const QByteArray &body, const QByteArray &contentType);

    void startAsynchronous();
    // Runs the request to its end before returning (its signals are emitted as usual; do not destroy the
    // request from them). On the main thread the window keeps drawing while mouse and key input is ignored,
    // in an event loop of its own that runs timers, replies and deferred deletes under the caller: not for
    // screens, which start their requests asynchronously.
    void startSynchronous();
    // Stops the request; nothing is reported.
    void cancel();

    bool isExecuting() const { return m_state == State::Running || m_state == State::Queued; }
    bool isFinished() const { return m_state == State::Done; }
    bool isCancelled() const { return m_state == State::Cancelled; }

    // --- The reply ---
    // 0 when no reply arrived; a failed request keeps the status of a reply that was cut off.
    int responseStatusCode() const { return m_status; }
    // The body of the last hop and how much of it was handed to the connection: once all of it was, the
    // server may have it whole, even when no reply came.
    qint64 bodyBytes() const { return m_bodyBytes; }
    qint64 bodyBytesWritten() const { return m_bodyBytesWritten; }
    QByteArray responseStatusMessage() const { return m_statusMessage; }
    QByteArray responseHeader(const QByteArray &name) const;
    QByteArray responseData() const { return m_responseData; }
    QString responseString() const { return QString::fromUtf8(m_responseData); }
    Error errorCode() const { return m_error; }
    // The failure's description as the device platform words it (localized); empty unless it failed.
    QString error() const;
    static QString errorText(Error error);
    // The short text the device platform gives an HTTP status code ("not found", "internal server error").
    static QString localizedStringForStatusCode(int status);

    // Callbacks bound to a context: dropped once the context is destroyed.
    template <typename F> void onFinished(const QObject *context, F &&f)
    {
        connect(this, &HttpRequest::requestFinished, context, std::forward<F>(f));
    }
    template <typename F> void onFailed(const QObject *context, F &&f)
    {
        connect(this, &HttpRequest::requestFailed, context, std::forward<F>(f));
    }

    // Free for callers, as the device platform's requests had them.
    int tag = 0;
    QVariantMap userInfo;

signals:
    void requestFinished(platform::HttpRequest *request);
    void requestFailed(platform::HttpRequest *request);
    // Finished, failed or cancelled; for queues and synchronous runs.
    void ended(platform::HttpRequest *request, QPrivateSignal);

protected:
    // The body and its content type, built just before the request goes out.
    virtual void buildBody(QByteArray *body, QByteArray *contentType);

private:
    enum class State { Ready, Queued, Running, Done, Failed, Cancelled };
    void begin();
    void send();
    void onReplyFinished();
    bool followRedirect(QNetworkReply *reply);
    void takeData(QNetworkReply *reply);
    void fail(Error error);
    void detachReply();
    QNetworkAccessManager *manager();

    QUrl m_url;
    QByteArray m_method = "GET";
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    QByteArray m_bodyContentType;
    double m_timeOutSeconds = kDefaultTimeOutSeconds;
    double m_deadlineSeconds = -1;
    qint64 m_maxResponseBytes = kDefaultMaxResponseBytes;

    // Built once at the start, so that every hop sends the same bytes.
    QByteArray m_sentBody;
    QByteArray m_sentContentType;
    // Where the request goes now, after any redirects.
    QUrl m_currentUrl;
    QByteArray m_currentMethod;
    int m_redirects = 0;
    bool m_withoutCredentials = false;
    bool m_withoutBody = false;
    bool m_bodyResent = false;
    qint64 m_bodyBytes = 0;
    qint64 m_bodyBytesWritten = 0;

    State m_state = State::Ready;
    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownManager; // off the main thread only
    QTimer m_timer;
    QTimer m_deadline;

    int m_status = 0;
    QByteArray m_statusMessage;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    QByteArray m_responseData;
    Error m_error = Error::None;

    friend class HttpQueue;
};

} // namespace platform
