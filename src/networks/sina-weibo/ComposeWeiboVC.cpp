#include "networks/sina-weibo/ComposeWeiboVC.h"

#include "app/AppDelegate.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"
#include "share/XAuthAISHttpPost.h"

using platform::NetworkConfig;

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
    request->setPostValueForKey(urlEncode(text), QStringLiteral("status"));
    request->setTimeOutSeconds(kTimeOutSeconds);
    request->addAuthentication();
    request->addDataWithFileNameAndContentTypeForKey(gifData(), QStringLiteral("mirvogif.gif"),
                                                     QStringLiteral("image/gif"), QStringLiteral("pic"));
    return request;
}

QString ComposeWeiboVC::sentEventName() const
{
    return QStringLiteral("MirvoGIF_HD Sent to Sina");
}
