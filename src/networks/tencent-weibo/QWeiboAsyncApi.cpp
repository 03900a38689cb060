#include "networks/tencent-weibo/QWeiboAsyncApi.h"

#include "networks/SignedRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"

#include <QJsonDocument>
#include <QJsonObject>

using platform::HttpRequest;
using platform::L;
using platform::NetworkConfig;

QWeiboAsyncApi::QWeiboAsyncApi(QObject *parent) : QObject(parent) {}

QWeiboAsyncApi::~QWeiboAsyncApi() = default;

std::unique_ptr<platform::HttpFormRequest> QWeiboAsyncApi::makeRequest(const platform::OAuth1::Credentials &c,
                                                                       const QString &content,
                                                                       const QByteArray &picture)
{
    const QUrl url =
        NetworkConfig::apiUrl(NetworkConfig::Network::TencentWeibo, QStringLiteral("api/t/add_pic"));
    auto request = SignedRequest::formPost(url,
                                           {{QStringLiteral("format"), QStringLiteral("json")},
                                            {QStringLiteral("content"), content},
                                            {QStringLiteral("clientip"), QStringLiteral("127.0.0.1")}},
                                           c, kTimeOutSeconds);
    request->addDataWithFileNameAndContentTypeForKey(picture, QStringLiteral("tmp.gif"),
                                                     QStringLiteral("application/octet-stream"),
                                                     QStringLiteral("pic"));
    return request;
}

void QWeiboAsyncApi::publishMsgWithPic(const platform::OAuth1::Credentials &c, const QString &content,
                                       const QByteArray &picture)
{
    m_request = makeRequest(c, content, picture);
    const auto report = [this](HttpRequest *request) {
        const Result result = judge(*request);
        m_request.release()->deleteLater(); // it is still emitting
        emit finished(result);
    };
    m_request->onFinished(this, report);
    m_request->onFailed(this, report);
    m_request->startAsynchronous();
}

void QWeiboAsyncApi::cancel()
{
    m_request.reset();
}

bool QWeiboAsyncApi::isExecuting() const
{
    return m_request && m_request->isExecuting();
}

QWeiboAsyncApi::Result QWeiboAsyncApi::judge(const HttpRequest &request)
{
    const SignedRequest::Reply reply = SignedRequest::replyOf(request);
    Result result{false, reply.status, reply.text, reply.error};
    if (reply.status == 0)
        return result;
    const QJsonObject json = QJsonDocument::fromJson(request.responseData()).object();
    const QString networkMessage = json.value(QStringLiteral("msg")).toString();
    const QJsonValue ret = json.value(QStringLiteral("ret"));
    if (reply.ok && ret.isDouble() && ret.toDouble() == 0) {
        result.ok = true;
        result.message.clear();
        return result;
    }
    if (!networkMessage.isEmpty())
        result.message = networkMessage;
    else if (reply.ok && ret.isDouble())
        result.message = L("Server responded with an error") + QStringLiteral(" (ret %1)").arg(ret.toInt());
    else if (reply.ok)
        result.message = L("The server's answer could not be read.");
    return result;
}

platform::PostOutcome::Reading QWeiboAsyncApi::readPost(int status, const QByteArray &body)
{
    using Reading = platform::PostOutcome::Reading;
    if (status == 401)
        return Reading::Refusal;
    const QJsonValue ret = QJsonDocument::fromJson(body).object().value(QStringLiteral("ret"));
    if (!ret.isDouble())
        return Reading::Other;
    return ret.toDouble() == 0 ? Reading::Success : Reading::Refusal;
}

bool QWeiboAsyncApi::isTokenRejection(const HttpRequest &request)
{
    if (request.responseStatusCode() == 401 || request.errorCode() == HttpRequest::Error::Authentication)
        return true;
    const QJsonObject json = QJsonDocument::fromJson(request.responseData()).object();
    const int errcode = json.value(QStringLiteral("errcode")).toInt();
    return json.value(QStringLiteral("ret")).toInt() == 3 && (errcode == 1 || errcode == 3 || errcode == 4);
}
