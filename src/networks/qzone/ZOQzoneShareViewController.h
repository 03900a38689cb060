#pragma once
#include "networks/qzone/ZOQzone.h"
#include "networks/sina-weibo/ComposeWeiboVC.h"

// The Qzone compose screen: the Sina Weibo one titled "New GIF", without "@", whose Send uploads the GIF to
// Qzone with the text as its description. Back is disabled while the upload runs. Only a successful upload
// deletes the draft and closes the screen; a failure says so and leaves the text to send again.
class ZOQzoneShareViewController : public ComposeWeiboVC, private ZOQzoneDelegate {
    Q_OBJECT
public:
    explicit ZOQzoneShareViewController(QWidget *parent = nullptr);
    ~ZOQzoneShareViewController() override;

    ZOQzone *qzone();
    void openAt() override {}

protected:
    QString networkName() const override { return QStringLiteral("Qzone"); }
    QString titleText() const override;
    QString emptyPostText() const override { return {}; }
    QString postText(const QString &text) const override { return text; }
    QString tooLongMessage() const override;
    void didLoadView() override;
    bool startClientPost(const QString &text) override;
    QString sentEventName() const override;

private:
    void qzoneAuthorizeComplete(ZOQzone *, const QVariantMap &) override {}
    void qzoneSendPictureComplete(ZOQzone *qzone, const QVariantMap &result) override;

    ZOQzone *m_qzone = nullptr;
};
