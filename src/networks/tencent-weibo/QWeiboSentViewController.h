#pragma once
#include "share/compose/ComposeSuperVC.h"

// The Tencent Weibo compose screen: posts the text and the GIF through the client's post with a picture,
// once, without retries. "@" inserts a plain "@". A post counts only when its whole reply says success; a
// refusal keeps the screen and its text, and only the network's own rejection of the token forgets it. The
// draft outlives a successful post. Closing the screen lets a running post go on unreported.
class QWeiboSentViewController : public ComposeSuperVC {
    Q_OBJECT
public:
    explicit QWeiboSentViewController(QWidget *parent = nullptr);

    static QString defaultText();
    void openAt() override;

protected:
    QString networkName() const override { return QStringLiteral("Tencent Weibo"); }
    bool textViewShouldBeginEditing() override;
    QString emptyPostText() const override;
    std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override;
    platform::PostOutcome::Reading readReply(int status, const QByteArray &body) const override;
    bool retriesAfterError() const override { return false; }
    bool removesDraftAfterPost() const override { return false; }
    bool detachesPostOnClose() const override { return true; }
    QString sentEventName() const override;
};
