/*
 * Builds the Tencent Weibo picture post and reads its reply. makeRequest signs a multipart form
 * with the OAuth credentials through SignedRequest and adds the picture as a file part. readPost
 * sorts the JSON body by its "ret" field. isTokenRejection marks the refusals that concern the
 * token. The compose screen uses makeRequest and readPost as a pair, one to build the post and the
 * other to read what comes back.
 */
#include "networks/tencent-weibo/QWeiboAsyncApi.h"

#include "networks/SignedRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"

#include <QJsonDocument>
#include <QJsonObject>

using platform::L;
using platform::NetworkConfig;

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
    // The picture goes as a generic binary part named "pic", whatever its bytes are.
    request->addDataWithFileNameAndContentTypeForKey(picture, QStringLiteral("tmp.gif"),
                                                     QStringLiteral("application/octet-stream"),
                                                     QStringLiteral("pic"));
    return request;
}

platform::PostOutcome::Reading QWeiboAsyncApi::readPost(int status, const QByteArray &body)
{
    using Reading = platform::PostOutcome::Reading;
    // An unparseable body gives an empty object, so "ret" is undefined and the reading falls to
    // Other below.
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    const QJsonValue ret = json.value(QStringLiteral("ret"));
    // "ret" must be a JSON number; a string such as "0" is read as Other.
    if (!ret.isDouble())
        return {Reading::Other};
    if (ret.toDouble() == 0)
        return {Reading::Success};
    QString text = json.value(QStringLiteral("msg")).toString();
    if (text.isEmpty())
        text = status >= 200 && status <= 299
                   ? L("Server responded with an error") + QStringLiteral(" (ret %1)").arg(ret.toInt())
                   : platform::PostOutcome::serverErrorText(status);
    return {Reading::Refusal, text, isTokenRejection(json)};
}

bool QWeiboAsyncApi::isTokenRejection(const QJsonObject &json)
{
    // A missing "errcode" gives 0, which never counts as a rejection.
    const int errcode = json.value(QStringLiteral("errcode")).toInt();
    return json.value(QStringLiteral("ret")).toInt() == 3 && (errcode == 1 || errcode == 3 || errcode == 4);
}
