#include "networks/renren/RRFriendsListTVC.h"

#include "networks/renren/Renren.h"
#include "networks/renren/RenrenRequest.h"

#include <QJsonArray>

RRFriendsListTVC::RRFriendsListTVC(QObject *parent) : AtFriendsTableVC(parent) {}

Users RRFriendsListTVC::userFromFriend(const QJsonObject &json)
{
    Users user;
    user.profile_image_url = json.value(QStringLiteral("headurl")).toString();
    user.screen_name = json.value(QStringLiteral("name")).toString();
    if (user.screen_name.isEmpty())
        user.screen_name = QStringLiteral("未知用户");
    return user;
}

void RRFriendsListTVC::viewDidLoad()
{
    m_pagesLoaded = 0;
    m_renren = new Renren(this);
    m_renren->isSessionValid();
    AtFriendsTableVC::viewDidLoad();
}

void RRFriendsListTVC::loadMoreTableViewDataSource()
{
    loadFriends();
}

void RRFriendsListTVC::loadFriends()
{
    const int page = m_pagesLoaded + 1;
    Renren::Parameters params{{QStringLiteral("method"), QStringLiteral("friends.getFriends")},
                              {QStringLiteral("page"), QString::number(page)},
                              {QStringLiteral("count"), QString::number(kPageSize)},
                              {QStringLiteral("fields"), QStringLiteral("uid,name,sex")}};
    RenrenRequest *request = m_renren ? m_renren->requestWithParams(params) : nullptr;
    if (!request) {
        friendsFailed(Renren::expiredLoginText());
        return;
    }
    connect(request, &RenrenRequest::didLoad, this, [this, page](RenrenRequest *r, const QJsonValue &result) {
        if (!result.isArray() || r->method() != QLatin1String("friends.getFriends") ||
            page != m_pagesLoaded + 1) {
            stopLoadingAnimation();
            return;
        }
        QList<Users> users;
        for (const QJsonValue &f : result.toArray())
            users.append(userFromFriend(f.toObject()));
        m_pagesLoaded = page;
        appendFriends(users);
    });
    connect(request, &RenrenRequest::didFail, this,
            [this](RenrenRequest *, int, const QString &error) { friendsFailed(error); });
}
