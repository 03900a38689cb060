/*
 * Fits the shared compose screen to Tencent Weibo. It supplies the initial text, a plain "@"
 * insert, the hiding of the emotion view when editing starts, and a post built and read by
 * QWeiboAsyncApi with the delegate's credentials.
 */
#include "networks/tencent-weibo/QWeiboSentViewController.h"

#include "app/AppDelegate.h"
#include "networks/tencent-weibo/QWeiboAsyncApi.h"
#include "networks/tencent-weibo/QWeiboSyncApi.h"
#include "platform/store/Localized.h"

QWeiboSentViewController::QWeiboSentViewController(QWidget *parent) : ComposeSuperVC(defaultText(), parent) {}

QString QWeiboSentViewController::defaultText()
{
    return QStringLiteral("   %1#MirvoGIF#").arg(QStringLiteral("分享图片"));
}

void QWeiboSentViewController::openAt()
{
    // Only the "@" is inserted at the caret; nothing else opens.
    insertAtCaret(QStringLiteral("@"));
}

bool QWeiboSentViewController::textViewShouldBeginEditing()
{
    // The base class may refuse editing; the emotion view is hidden only when editing is allowed.
    if (!ComposeSuperVC::textViewShouldBeginEditing())
        return false;
    hideEmotionView();
    return true;
}

QString QWeiboSentViewController::emptyPostText() const
{
    return platform::L("Sharing Gif");
}

std::unique_ptr<platform::HttpRequest> QWeiboSentViewController::makeRequest(const QString &text)
{
    const AppDelegate *app = AppDelegate::shared();
    // With no shared delegate no request is built, and a null pointer goes back to the base class.
    if (!app)
        return nullptr;
    return QWeiboAsyncApi::makeRequest(QWeiboSyncApi::credentials(*app), text, gifData());
}

platform::PostOutcome::Reading QWeiboSentViewController::readReply(int status, const QByteArray &body) const
{
    return QWeiboAsyncApi::readPost(status, body);
}

QString QWeiboSentViewController::sentEventName() const
{
    return QStringLiteral("MirvoGIF_HD Sent to Tencent Weibo");
}
