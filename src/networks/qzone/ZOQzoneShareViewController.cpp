/*
 * The Qzone compose screen sends through its own lazily made ZOQzone, which answers through the
 * private delegate method. Send disables Back and starts the upload. The completion re-enables
 * Back and maps the result code onto finishClientPost and an alert.
 */
#include "networks/qzone/ZOQzoneShareViewController.h"

#include "app/NotificationNames.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"

#include <QGraphicsOpacityEffect>

using platform::L;

ZOQzoneShareViewController::ZOQzoneShareViewController(QWidget *parent) : ComposeWeiboVC(parent) {}

ZOQzoneShareViewController::~ZOQzoneShareViewController()
{
    if (m_qzone)
        m_qzone->setDelegate(nullptr);
}

ZOQzone *ZOQzoneShareViewController::qzone()
{
    if (!m_qzone) {
        // A child of the screen, so it and any reply waiting on it end with the screen.
        m_qzone = new ZOQzone(this);
        m_qzone->setDelegate(this);
    }
    return m_qzone;
}

QString ZOQzoneShareViewController::titleText() const
{
    return L("New GIF");
}

QString ZOQzoneShareViewController::tooLongMessage() const
{
    return L("Text must be no more than 140 characters");
}

QString ZOQzoneShareViewController::sentEventName() const
{
    return QStringLiteral("MirvoGIF_HD Sent to Qzone");
}

void ZOQzoneShareViewController::didLoadView()
{
    mButton4->setEnabled(false);
    // Shown faded at half opacity as well as disabled.
    auto *faded = new QGraphicsOpacityEffect(mButton4);
    faded->setOpacity(0.5);
    mButton4->setGraphicsEffect(faded);
}

bool ZOQzoneShareViewController::startClientPost(const QString &text)
{
    mBackBtn->setEnabled(false);
    qzone()->sendPicture(gifData(), text);
    // True means the post has started; it ends only in qzoneSendPictureComplete.
    return true;
}

void ZOQzoneShareViewController::qzoneSendPictureComplete(ZOQzone *, const QVariantMap &result)
{
    mBackBtn->setEnabled(true);
    const QString code = result.value(QStringLiteral("Code")).toString();
    if (code == ZOQzone::kSuccess) {
        finishClientPost(true);
        return;
    }
    // Checked before the failure path, so an upload whose outcome is unknown is not reported as
    // failed.
    if (result.value(ZOQzone::kMayHaveBeenPublished).toBool()) {
        finishClientPost(PostEnd::MayHaveBeenPublished, result.value(ZOQzone::kError).toString());
        return;
    }
    finishClientPost(false);
    // A rejected token may have removed the stored login, so both tables reload to show Qzone as
    // unbound.
    if (code == ZOQzone::kTokenRejected) {
        platform::Alert::show(L("Error"), L("Authorization failed, please rebind your account"),
                              {QStringLiteral("OK")}, 0);
        auto &center = platform::NotificationCenter::defaultCenter();
        center.post(notifications::kReloadSettingsTable);
        center.post(notifications::kReloadShareTable);
        return;
    }
    platform::Alert::show(L("Error"), L("Error occurred when sharing GIF"), {QStringLiteral("OK")}, 0);
}
