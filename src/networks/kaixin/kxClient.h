#pragma once
#include "networks/kaixin/KxURLConnection.h"

#include <QJsonValue>
#include <functional>

// The compose screen of a post: told when the record has been taken (the post's outcome is Published), so
// it hides its busy box, closes and shows its success alert, before the client's report.
class kxClientSuperVC {
public:
    virtual ~kxClientSuperVC() = default;
    virtual void recordTaken() = 0;
};

// The Kaixin001 API client: one object per request. It owns itself: after its one report (the target's
// action, called with the client and the parsed reply or an undefined value) it deletes itself. A target or
// screen that has gone meanwhile is not touched; the request still runs to its end. Main thread.
class kxClient : public KxURLConnection {
    Q_OBJECT
public:
    using Action = std::function<void(kxClient *client, const QJsonValue &reply)>;

    // The target ties the action's life: once it is destroyed the action is not called.
    static kxClient *initWithTargetEngineAction(QObject *target, std::shared_ptr<KxEngine> engine,
                                                Action action);

    QObject *context = nullptr; // the caller's slot
    bool hasError = false;
    QString errorMessage;
    QString errorDetail;
    bool _secureConnection = false; // unused: the scheme comes from the configured API address

    // The compose screen whose success steps a taken post runs; it must also be a kxClientSuperVC.
    void setSuperVC(QObject *screen) { m_superVC = screen; }
    QObject *superVC() const { return m_superVC; }

    static QString _encodeString(const QString &text);
    static QString _queryStringWithBaseParametersPrefixed(const QString &base, const Parameters &parameters,
                                                          bool prefixed);
    static QString getURLQueryParameters(const QString &path, const Parameters *parameters);

    // GET users/me.json.
    void getUserInfo();
    // POST records/add.json: the text values as the address's query, the whole dictionary as the form.
    void sendRecord(Parameters &parameters);

    // The recorded failure: title errorMessage, message errorDetail, one button "Close".
    void alert() const;

protected:
    void URLConnectionDidFinishLoading(const QString &text) override;
    void URLConnectionDidFailWithError(const platform::HttpRequest &request) override;
    // The one reading of a reply, from which the outcome and the client's texts come: 401, or a JSON
    // object with "error", is a refusal (a 401 with "error" rejects the login); another JSON object a
    // success.
    platform::PostOutcome::Reading readReply(int status, const QByteArray &body) const override;

private:
    kxClient(QObject *target, std::shared_ptr<KxEngine> engine, Action action);
    void serverError(int status);
    void authError();
    void report(const QJsonValue &reply);

    QPointer<QObject> m_target;
    Action m_action;
    QPointer<QObject> m_superVC;
    bool m_reported = false;
};
