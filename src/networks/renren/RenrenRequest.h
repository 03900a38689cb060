#pragma once
#include "networks/SignedRequest.h"
#include "platform/core/BackgroundTask.h"
#include "platform/net/PostOutcome.h"

#include <QJsonValue>
#include <QObject>
#include <QPair>
#include <QVariant>

namespace platform {
class HttpRequest;
}

// One signed REST call of a Renren session (see Renren). Exactly one of didLoad / didFail follows, on the
// main thread, unless its session is destroyed first, which ends the call and reports nothing; the call
// deletes itself once it has reported.
class RenrenRequest : public QObject {
    Q_OBJECT
public:
    using Parameters = QList<QPair<QString, QVariant>>;

    RenrenRequest(const Parameters &params, QObject *parent);
    ~RenrenRequest() override;

    // The dictionary the call was made with, "method" and "sig" included.
    const Parameters &params() const { return m_params; }
    QString method() const;

    // Judges an ended request and reports: a dictionary or an array loads ("true" as {"result": "true"}); a
    // transport failure, a non-2xx status, "false", a body that is not JSON or a JSON object with
    // "error_code" or "error" (with any status) fails, with the code (0 when none) and the text for the
    // user.
    void finish(const platform::HttpRequest &request);

    struct Result {
        bool ok = false;
        QJsonValue value;  // when ok
        int errorCode = 0; // when not
        QString errorText;
    };
    // The error codes by which the network says the session key is invalid or has expired.
    static bool isSessionRejection(int errorCode) { return errorCode == 102 || errorCode == 450; }
    // The one reading of a complete reply, a call's or an upload's: "false" or an object with "error_code"
    // or "error" is a refusal (its "error_msg" or "error" for the user, its code in `errorCode`); "true", an
    // array or another object a success (its value in `value`); anything else neither.
    static platform::PostOutcome::Reading readReply(int status, const QByteArray &body,
                                                    QJsonValue *value = nullptr, int *errorCode = nullptr);

signals:
    void didLoad(RenrenRequest *request, const QJsonValue &result);
    void didFail(RenrenRequest *request, int errorCode, const QString &errorText);

private:
    static Result judgeReply(const SignedRequest::Reply &reply);

    Parameters m_params;
    platform::BackgroundTask m_reading{this};
};
