/*
 * Fits the shared compose screen to Renren: readyToSend makes a fresh session or opens the login
 * dialog, makeRequest builds the signed "photos.upload" call with the GIF as its file part, and
 * readReply hands the reply to RenrenRequest. Failures are shown in one alert holding the
 * outcome's reason.
 */
#include "networks/renren/RRSentViewController.h"

#include "networks/renren/ChooseRRFriendsVC.h"
#include "networks/renren/Renren.h"
#include "networks/renren/RenrenLoginDialog.h"
#include "networks/renren/RenrenRequest.h"
#include "platform/net/HttpFormRequest.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"

using platform::L;

RRSentViewController::RRSentViewController(QWidget *parent) : RRSentViewController(defaultText(), parent) {}

RRSentViewController::RRSentViewController(const QString &atString, QWidget *parent)
    : ComposeSuperVC(atString, parent)
{
}

RRSentViewController::~RRSentViewController() = default;

QString RRSentViewController::defaultText()
{
    // The default caption: three spaces, a fixed word, then the app's tag.
    return QStringLiteral("   %1#MirvoGIF#").arg(QStringLiteral("分享图片"));
}

QString RRSentViewController::titleText() const
{
    return L("Add Description");
}

AtListVC *RRSentViewController::makeMentionPicker()
{
    return new ChooseRRFriendsVC;
}

bool RRSentViewController::textViewShouldBeginEditing()
{
    // The emotion view is hidden only when the base class allows editing; a refused edit leaves it
    // as it is.
    const bool allowed = ComposeSuperVC::textViewShouldBeginEditing();
    if (allowed)
        hideEmotionView();
    return allowed;
}

bool RRSentViewController::readyToSend()
{
    // Replaces the session of the previous Send, which is destroyed here.
    m_renren = std::make_unique<Renren>();
    if (m_renren->isSessionValid())
        return true;
    _permissions = {RenrenLoginDialog::kPermissions};
    RenrenLoginDialog::show(this, _permissions, {}); // the user sends again after the login
    return false;
}

std::unique_ptr<platform::HttpRequest> RRSentViewController::makeRequest(const QString &text)
{
    // The GIF is a QByteArray, so signedCall sends it as the multipart file part and leaves it out
    // of the signature; "aid" and the caption are signed.
    Renren::Parameters params{{QStringLiteral("method"), QStringLiteral("photos.upload")},
                              {QStringLiteral("upload"), gifData()},
                              {QStringLiteral("aid"), QStringLiteral("0")},
                              {QStringLiteral("caption"), text}};
    // Null when the login stopped being valid after readyToSend; the call is returned unstarted
    // and owned by the caller.
    return m_renren ? m_renren->signedCall(params) : nullptr;
}

platform::PostOutcome::Reading RRSentViewController::readReply(int status, const QByteArray &body) const
{
    return RenrenRequest::readReply(status, body);
}

QString RRSentViewController::sentEventName() const
{
    return QStringLiteral("MirvoGIF_HD Sent to Renren");
}

void RRSentViewController::showAlert(const QString &text)
{
    // Every Renren alert shares this fixed title and a single ok button.
    platform::Alert::show(QStringLiteral("返回json数据信息"), text, {QStringLiteral("ok")}, 0);
}

void RRSentViewController::showPostFailure(const platform::PostOutcome &outcome)
{
    showAlert(outcome.why);
}
