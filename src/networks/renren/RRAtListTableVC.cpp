/*
 * Fills the Renren mention list from recent mentions in RRRecentATItem and from friend search
 * through Renren's friends.search. Each search makes a fresh Renren session, reads the stored
 * login into it, then sends the request. m_renren and m_latestSearch mark the newest search, so
 * older sessions and replies are dropped. A session lives until its request is destroyed.
 */
#include "networks/renren/RRAtListTableVC.h"

#include "app/AppDelegate.h"
#include "networks/renren/RRRecentATItem.h"
#include "networks/renren/Renren.h"
#include "networks/renren/RenrenRequest.h"

#include <QJsonArray>
#include <QJsonObject>

RRAtListTableVC::RRAtListTableVC(QObject *parent) : AtListTableVC(parent) {}

QList<Users> RRAtListTableVC::loadRecentArray() const
{
    return RRRecentATItem::loadRecentArray();
}

void RRAtListTableVC::saveRecentAtForUser(const Users &user)
{
    QString error;
    // A failed save is reported through tellNotRemembered with the store's reason.
    if (!RRRecentATItem::saveRecentAtForUser(user, QDateTime::currentDateTimeUtc(), &error))
        tellNotRemembered(error);
}

std::optional<QList<Users>> RRAtListTableVC::friendsFromSearchReply(const QJsonValue &reply,
                                                                    const QList<Users> &remembered)
{
    const QJsonValue friends = reply.toObject().value(QStringLiteral("friends"));
    // A reply without a "friends" array, such as an error object or a non-object reply, gives
    // nullopt, which leaves the shown list as it was.
    if (!friends.isArray())
        return std::nullopt;
    QList<Users> users;
    for (const QJsonValue &f : friends.toArray()) {
        Users user;
        // A missing uid reads as 0.
        user.uid = quint64(f[QStringLiteral("uid")].toVariant().toLongLong());
        user.screen_name = f[QStringLiteral("name")].toString();
        user.profile_image_url = f[QStringLiteral("tinyurl")].toString();
        // A friend is added only when the filter over the remembered list finds no match for the
        // name, so the found list does not repeat remembered users.
        if (MentionSearch::filterUsingPredicateWithArrayString(remembered, user.screen_name).isEmpty())
            users.append(user);
    }
    return users;
}

void RRAtListTableVC::loadSuggestion()
{
    // From now on no earlier reply is the latest, even one that arrives while the stored login is read.
    m_latestSearch = nullptr;
    startLoadingAnimation();
    // Earlier searches keep their sessions until they answer.
    Renren *session = m_renren = new Renren(this);
    // Only the newest session goes on; a session overtaken while its login was read is deleted
    // here.
    Renren::readStoredLogin(session, [this, session] {
        if (session == m_renren)
            searchFriendsClick();
        else
            session->deleteLater(); // a later search has begun
    });
}

void RRAtListTableVC::searchFriendsClick()
{
    Renren::Parameters params{{QStringLiteral("method"), QStringLiteral("friends.search")},
                              {QStringLiteral("name"), searchText()}};
    Renren *session = m_renren;
    RenrenRequest *request = session->requestWithParams(params);
    // Set even when null, so after a refused request no earlier request counts as the latest.
    m_latestSearch = request;
    if (!request) {
        // No request means no usable stored login: the session is dropped and the expired-login
        // text is shown.
        session->deleteLater();
        if (AppDelegate *d = AppDelegate::shared())
            d->showErrorMsg(Renren::expiredLoginText());
        stopLoadingAnimation();
        return;
    }
    // The session is deleted once its request is gone, not before.
    connect(request, &QObject::destroyed, session, &QObject::deleteLater);
    connect(request, &RenrenRequest::didLoad, this, [this](RenrenRequest *r, const QJsonValue &result) {
        // Replies to earlier searches, or to another method, are ignored and leave the animation
        // running for the newest search.
        if (r != m_latestSearch || r->method() != QLatin1String("friends.search"))
            return;
        if (auto users = friendsFromSearchReply(result, mArrayRecent()))
            showFoundUsers(std::move(*users));
        stopLoadingAnimation();
    });
    connect(request, &RenrenRequest::didFail, this, [this](RenrenRequest *, int, const QString &error) {
        if (AppDelegate *d = AppDelegate::shared())
            d->showErrorMsg(error);
        stopLoadingAnimation();
    });
}
