#pragma once
#include "networks/renren/Renren.h"
#include "networks/renren/RenrenRequest.h"
#include "share/mentions/AtListTableVC.h"

#include <QJsonValue>
#include <QPointer>
#include <optional>

// The Renren picker's recent tab and search: the Sina Weibo controller with the Renren recent-mention
// files and the "friends.search" request. Each search has its own session, which lives until its reply;
// the latest search is told by its request. Main thread only.
class RRAtListTableVC : public AtListTableVC {
    Q_OBJECT
public:
    explicit RRAtListTableVC(QObject *parent = nullptr);

    void saveRecentAtForUser(const Users &user) override;
    // The found friends of a "friends.search" reply ({"friends": [{"uid", "name", "tinyurl"}]}), in reply
    // order, without those a remembered friend's name matches; nothing for a reply of another shape.
    static std::optional<QList<Users>> friendsFromSearchReply(const QJsonValue &reply,
                                                              const QList<Users> &remembered);
    Renren *renren() const { return m_renren; }

protected:
    QList<Users> loadRecentArray() const override;
    void loadSuggestion() override;
    void completeFoundUser(const Users &user, FoundUser done) override { done(user); }
    void searchAllUsers() override {}

private:
    void searchFriendsClick();

    QPointer<Renren> m_renren;
    QPointer<RenrenRequest> m_latestSearch;
};
