#pragma once
#include "networks/renren/Renren.h"
#include "share/mentions/AtFriendsTableVC.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>

// The Renren picker's friends tab: the Sina Weibo following tab fed by "friends.getFriends" in pages of
// one fixed size, each reply added below the rows shown: at most a page's worth, and no friend twice. The
// page number moves on only when a page has arrived, so a failed page is asked for again; a page shorter
// than the size is the last, and the footer goes with it. Main thread only.
class RRFriendsListTVC : public AtFriendsTableVC {
    Q_OBJECT
public:
    static constexpr int kPageSize = 40;

    explicit RRFriendsListTVC(QObject *parent = nullptr);

    // A friend object of the reply as a row: "name" ("未知用户" when missing or empty) and "headurl".
    static Users userFromFriend(const QJsonObject &json);
    // The friend's id ("id", else "uid"); 0 without one.
    static quint64 friendId(const QJsonObject &json);
    // The pages that have arrived.
    int pagesLoaded() const { return m_pagesLoaded; }
    Renren *renren() const { return m_renren; }

    void loadMoreTableViewDataSource() override;

protected:
    void viewDidLoad() override;
    void loadFriends() override;

private:
    void loadFriendsWithLoginRead();

    QPointer<Renren> m_renren;
    int m_pagesLoaded = 0;
    QSet<quint64> m_listedIds;
};
