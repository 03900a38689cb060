#pragma once
#include <QJsonValue>
#include <QObject>
#include <QPair>
#include <QVariant>

namespace platform {
class HttpRequest;
}

// One signed REST call of a Renren session (see Renren). Exactly one of didLoad / didFail follows, on the
// main thread, unless its session is destroyed first, which ends the call and reports nothing.
class RenrenRequest : public QObject {
    Q_OBJECT
public:
    using Parameters = QList<QPair<QString, QVariant>>;

    RenrenRequest(const Parameters &params, QObject *parent);

    // The dictionary the call was made with, "method" and "sig" included.
    const Parameters &params() const { return m_params; }
    QString method() const;

    // Judges an ended request: a dictionary or an array loads ("true" as {"result": "true"}); a transport
    // failure, a non-2xx status, "false", a body that is not JSON or a JSON object with "error_code" or
    // "error" fails, with the code (0 when none) and the text for the user.
    void finish(const platform::HttpRequest &request);

    struct Result {
        bool ok = false;
        QJsonValue value;  // when ok
        int errorCode = 0; // when not
        QString errorText;
    };
    // The judgement that finish() reports.
    static Result judge(const platform::HttpRequest &request);

signals:
    void didLoad(RenrenRequest *request, const QJsonValue &result);
    void didFail(RenrenRequest *request, int errorCode, const QString &errorText);

private:
    Parameters m_params;
};
