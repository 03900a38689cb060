/*
 * Fills the Renren friends tab page by page: each load first waits for the stored login's keyring
 * part to be read, then sends a signed "friends.getFriends" call for the page after the last one
 * that arrived. A reply becomes rows through UserPage, seeded with the ids already shown, and only
 * then do m_listedIds and m_pagesLoaded move on. A failure or a missing login goes to
 * friendsFailed and leaves the page number as it was, so the next load asks for the same page
 * again.
 */
#include "networks/renren/RRFriendsListTVC.h"

#include "networks/renren/Renren.h"
#include "networks/renren/RenrenRequest.h"
#include "share/lists/UserListParsing.h"

#include <QJsonArray>
#include <QJsonObject>

RRFriendsListTVC::RRFriendsListTVC(QObject *parent) : AtFriendsTableVC(parent) {}

// Reads only "headurl" and "name"; an absent or empty name is replaced by a fixed placeholder, so
// no row is blank.
Users RRFriendsListTVC::userFromFriend(const QJsonObject &json)
{
    Users user;
    user.profile_image_url = json.value(QStringLiteral("headurl")).toString();
    user.screen_name = json.value(QStringLiteral("name")).toString();
    if (user.screen_name.isEmpty())
        user.screen_name = QStringLiteral("未知用户");
    return user;
}

// Prefers "id" over "uid"; a string id is parsed, so "123" and 123 both give 123, while a missing
// key, an unparsable string or a value of 0 or below gives 0.
quint64 RRFriendsListTVC::friendId(const QJsonObject &json)
{
    const QJsonValue id = json.contains(QLatin1String("id")) ? json.value(QLatin1String("id"))
                                                             : json.value(QLatin1String("uid"));
    const qint64 n = id.isString() ? id.toString().toLongLong() : id.toInteger();
    return n > 0 ? quint64(n) : 0;
}

// Resets paging and the listed ids before the base class loads, so each load of the view starts
// again at page 1 with a new session.
void RRFriendsListTVC::viewDidLoad()
{
    m_pagesLoaded = 0;
    m_listedIds.clear();
    m_renren = new Renren(this);
    AtFriendsTableVC::viewDidLoad();
}

void RRFriendsListTVC::loadMoreTableViewDataSource()
{
    loadFriends();
}

void RRFriendsListTVC::loadFriends()
{
    // The login's keyring part may not be in memory yet; the call is built only after
    // readStoredLogin has read it, and not at all if this list is gone by then.
    Renren::readStoredLogin(this, [this] { loadFriendsWithLoginRead(); });
}

void RRFriendsListTVC::loadFriendsWithLoginRead()
{
    // The page is fixed when the call is made: after two pages have arrived it is 3.
    const int page = m_pagesLoaded + 1;
    Renren::Parameters params{{QStringLiteral("method"), QStringLiteral("friends.getFriends")},
                              {QStringLiteral("page"), QString::number(page)},
                              {QStringLiteral("count"), QString::number(kPageSize)},
                              {QStringLiteral("fields"), QStringLiteral("uid,name,sex")}};
    // The method is always set here, so a null request means the stored login is not valid.
    RenrenRequest *request = m_renren ? m_renren->requestWithParams(params) : nullptr;
    if (!request) {
        friendsFailed(Renren::expiredLoginText());
        return;
    }
    connect(request, &RenrenRequest::didLoad, this, [this, page](RenrenRequest *r, const QJsonValue &result) {
        // A reply of another shape, or one for a page already counted (page 2 arriving when
        // m_pagesLoaded is already 2), is dropped and only the spinner stops.
        if (!result.isArray() || r->method() != QLatin1String("friends.getFriends") ||
            page != m_pagesLoaded + 1) {
            stopLoadingAnimation();
            return;
        }
        // With 40 per page, a reply of 39 friends ends the list, while a reply of 40 keeps the
        // footer for another page.
        const QJsonArray friends = result.toArray();
        QList<Users> users;
        // The loop stops as soon as UserPage holds kPageSize rows, so a longer reply is cut to one
        // page.
        UserPage rows(kPageSize, m_listedIds);
        for (auto it = friends.begin(); it != friends.end() && !rows.isFull(); ++it) {
            const QJsonObject f = it->toObject();
            if (rows.admit(friendId(f)))
                users.append(userFromFriend(f));
        }
        m_listedIds = rows.listed();
        m_pagesLoaded = page;
        appendFriends(users, friends.size() < kPageSize); // a short page is the last
    });
    // Errors go to friendsFailed as they are; the status code is not looked at.
    connect(request, &RenrenRequest::didFail, this,
            [this](RenrenRequest *, int, const QString &error) { friendsFailed(error); });
}
