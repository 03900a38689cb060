#pragma once
#include "app/Users.h"
#include "platform/core/BackgroundTask.h"
#include "share/lists/PullToReloadTableVC.h"
#include "share/lists/UserRowCell.h"

#include <QPointer>
#include <map>
#include <memory>

class AtListTableVC;
class AtListVC;
class AvatarImageView;
namespace platform {
class HttpRequest;
}

// The mention picker's following tab: the users the account follows, asked for in growing pages (400, then
// 600, 800, ...), each reply holding the list from its start and replacing it. Requests are children of
// this controller and go with it. Main thread only.
class AtFriendsTableVC : public PullToReloadTableVC {
    Q_OBJECT
public:
    explicit AtFriendsTableVC(QObject *parent = nullptr);
    ~AtFriendsTableVC() override;

    void setAtListVC(AtListVC *picker);
    void setAtListTableVC(AtListTableVC *vc);

    // The count asked for page `page` (from 1): 200 x page + 200.
    static int countForPage(int page) { return 200 * page + 200; }
    int mCurrentPage() const { return m_currentPage; }
    const QList<Users> &mArrayUsers() const { return m_arrayUsers; }
    AvatarImageView *avatarFor(int row) const;

    void loadMoreTableViewDataSource() override;

    int numberOfRows(platform::TableView *table) override;
    QWidget *cellForRow(platform::TableView *table, int row) override;
    void didSelectRow(platform::TableView *table, int row) override;

protected:
    void viewDidLoad() override;
    // The request for the page `mCurrentPage()`; it ends with showFriends, appendFriends or friendsFailed.
    virtual void loadFriends();
    // A page arrived: its users added below the rows shown, the footer idle again, or gone after the
    // `last` page.
    void appendFriends(const QList<Users> &users, bool last = false);
    // A page failed: the user is told, the footer idle again, the rows kept.
    void friendsFailed(const QString &error);

private:
    void requestFinished(platform::HttpRequest *request);
    void requestFailed(platform::HttpRequest *request);
    void finishParsingFriendsArrayInBackgound(QList<Users> users);

    QList<Users> m_arrayUsers;
    QPointer<platform::HttpRequest> m_friendsRequest;
    AvatarDict m_dictAvatar;
    QPointer<AtListTableVC> m_atListTableVC;
    QPointer<AtListVC> m_atListVC;
    int m_currentPage = 0;
    platform::BackgroundTask m_parse{this}; // the conversion of a reply into records
};
