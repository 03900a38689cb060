#pragma once
#include "share/compose/ComposeSuperVC.h"

#include <QJsonObject>

// The Sina Weibo compose screen: posts the text and the GIF to "statuses/upload.json" as a signed multipart
// request.
class ComposeWeiboVC : public ComposeSuperVC {
    Q_OBJECT
public:
    explicit ComposeWeiboVC(QWidget *parent = nullptr);
    // With another initial text.
    explicit ComposeWeiboVC(const QString &atString, QWidget *parent = nullptr);

    static QString defaultText();
    // The percent-encoding of the "status" field.
    static QString urlEncode(const QString &text);
    static constexpr double kTimeOutSeconds = 30.0;

    // Whether an error reply says the account's token is no longer valid (expired, revoked, rejected).
    static bool isTokenRejection(const QJsonObject &json);

protected:
    QString networkName() const override { return QStringLiteral("Sina Weibo"); }
    QString emptyPostText() const override;
    std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override;
    // A JSON object: with "error_code" a refusal (the login rejected by its token codes), else a success.
    platform::PostOutcome::Reading readReply(int status, const QByteArray &body) const override;
    QString sentEventName() const override;
};
