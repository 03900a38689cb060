/*
 * Specialises the shared compose screen for Sina Weibo. It supplies the initial text, the message
 * for an empty post, the multipart upload request and the reading of its JSON reply. The base
 * class calls makeRequest with the typed text and later hands the status and body to readReply.
 * The Refusal reading carries isTokenRejection's verdict on whether the account's login was
 * rejected. The GIF comes from gifData, which the service sets before the screen is shown.
 */
#include "networks/sina-weibo/ComposeWeiboVC.h"

#include "app/AppDelegate.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"
#include "share/XAuthAISHttpPost.h"

#include <QJsonDocument>
#include <QJsonObject>

using platform::NetworkConfig;

// Delegates to the two-argument constructor, so both constructors reach the base class the same
// way, with an initial text.
ComposeWeiboVC::ComposeWeiboVC(QWidget *parent) : ComposeWeiboVC(defaultText(), parent) {}

ComposeWeiboVC::ComposeWeiboVC(const QString &atString, QWidget *parent) : ComposeSuperVC(atString, parent) {}

QString ComposeWeiboVC::defaultText()
{
    return QStringLiteral("  %1#MirvoGIF#").arg(QStringLiteral("分享图片"));
}

QString ComposeWeiboVC::urlEncode(const QString &text)
{
    return AppDelegate::urlEncode(text);
}

QString ComposeWeiboVC::emptyPostText() const
{
    return platform::L("Sharing Gif");
}

std::unique_ptr<platform::HttpRequest> ComposeWeiboVC::makeRequest(const QString &text)
{
    // The file part goes with every request that has GIF bytes, so the upload endpoint is the one used.
    auto request = std::make_unique<XAuthAISHttpPost>(
        NetworkConfig::apiUrl(NetworkConfig::Network::SinaWeibo, QStringLiteral("statuses/upload.json")));
    // The text is percent-encoded by AppDelegate::urlEncode before it becomes the "status" field.
    request->setPostValueForKey(urlEncode(text), QStringLiteral("status"));
    request->setTimeOutSeconds(kTimeOutSeconds);
    request->addAuthentication();
    // The GIF bytes go as the "pic" part, under a fixed file name and the type image/gif.
    request->addDataWithFileNameAndContentTypeForKey(gifData(), QStringLiteral("mirvogif.gif"),
                                                     QStringLiteral("image/gif"), QStringLiteral("pic"));
    return request;
}

platform::PostOutcome::Reading ComposeWeiboVC::readReply(int, const QByteArray &body) const
{
    using Reading = platform::PostOutcome::Reading;
    // One message serves both an unreadable reply and a refusal, because no error text is taken
    // from the reply.
    const QString parsingError = platform::L("Error occurred when parsing data");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Anything that is not a JSON object, an empty body included, is read as neither a success nor
    // a refusal.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {Reading::Other, parsingError};
    // Success means only that "error_code" is absent; the HTTP status plays no part in this
    // reading.
    if (!doc.object().contains(QLatin1String("error_code")))
        return {Reading::Success};
    return {Reading::Refusal, parsingError, isTokenRejection(doc.object())};
}

bool ComposeWeiboVC::isTokenRejection(const QJsonObject &json)
{
    // Version 1 answers "error_code" with the HTTP status and puts its own code before the text of
    // "error" ("40113:Error: token_rejected"); version 2 gives its code in "error_code".
    static const QList<int> kCodes{40111, 40112, 40113, 21314, 21315, 21316, 21317, 21327, 21332};
    // Going through toVariant reads the code whether it came as a number or a numeric string. A
    // missing key gives 0, which is not in the list.
    const int code = json.value(QStringLiteral("error_code")).toVariant().toInt();
    // Takes the text before the first colon, so "21314:..." gives 21314. Text without a colon is
    // taken whole, and toInt turns it into 0 unless it is all digits.
    const int textCode =
        json.value(QStringLiteral("error")).toString().section(QLatin1Char(':'), 0, 0).toInt();
    // A match in either place is enough to count as a token rejection.
    return kCodes.contains(code) || kCodes.contains(textCode);
}

QString ComposeWeiboVC::sentEventName() const
{
    return QStringLiteral("MirvoGIF_HD Sent to Sina");
}
