#pragma once
#include "share/compose/ComposeSuperVC.h"

#include <QStringList>
#include <memory>

class Renren;

// The Renren compose screen: uploads the GIF as a photo ("photos.upload") with the caption as typed.
// Each Send that passes the text checks makes a new session; without a valid login it opens the login
// dialog and sends nothing. A failed upload is not retried. Closing the screen lets a running upload go on
// unreported.
class RRSentViewController : public ComposeSuperVC {
    Q_OBJECT
public:
    explicit RRSentViewController(QWidget *parent = nullptr);
    // With another initial text.
    explicit RRSentViewController(const QString &atString, QWidget *parent = nullptr);
    ~RRSentViewController() override;

    static QString defaultText();
    // The alert of a failed Renren call.
    static void showAlert(const QString &text);
    Renren *renren() const { return m_renren.get(); }

protected:
    QString networkName() const override { return QStringLiteral("Renren"); }
    QString titleText() const override;
    QString postText(const QString &text) const override { return text; }
    AtListVC *makeMentionPicker() override;
    bool textViewShouldBeginEditing() override;
    bool readyToSend() override;
    std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override;
    platform::PostOutcome::Reading readReply(int status, const QByteArray &body) const override;
    QString sentEventName() const override;
    bool retriesAfterError() const override { return false; }
    void showPostFailure(const platform::PostOutcome &outcome) override;
    bool removesDraftAfterPost() const override { return false; }
    bool detachesPostOnClose() const override { return true; }

private:
    std::unique_ptr<Renren> m_renren;
    QStringList _permissions;
};
