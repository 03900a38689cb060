#pragma once
#include "networks/kaixin/kxClient.h"
#include "share/compose/ComposeSuperVC.h"

#include <QPointer>

// The Kaixin001 compose screen: the shared compose flow, posting the text as typed with the GIF as a record
// through kxClient ("content", "save_to_album" = "0", "pic"). The screen closes with the success alert once
// the record is taken; any failure shows the client's alert and keeps the screen and its text. The draft
// outlives a successful post.
class KxSentViewController : public ComposeSuperVC, public kxClientSuperVC {
    Q_OBJECT
public:
    explicit KxSentViewController(QWidget *parent = nullptr);

    static QString defaultText();
    kxClient *kaixinClient() const { return _kxClient; }

    // "@" goes into the text at the caret; there is no mention picker.
    void openAt() override;
    void recordTaken() override;

protected:
    QString networkName() const override { return QStringLiteral("Kaixin001"); }
    QString titleText() const override;
    QString postText(const QString &text) const override { return text; }
    bool startClientPost(const QString &text) override;
    // Never asked: every post goes through kxClient.
    std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override;
    bool textViewShouldBeginEditing() override;
    bool removesDraftAfterPost() const override { return false; }
    QString sentEventName() const override;

private:
    void timelineDidReceive(kxClient *client);

    QPointer<kxClient> _kxClient;
};
