/*
 * Shows the account's followings in the mention picker. viewDidLoad starts page 1, and each later
 * load-more raises the page and asks again for a larger count. requestFinished decodes the reply
 * on m_parse's work thread and posts the records back, where they replace the rows and the footer
 * goes idle. Picking a row writes the mention through the AtListTableVC, remembers the user and
 * dismisses the AtListVC; either link may be unset and is then skipped.
 */
#include "share/mentions/AtFriendsTableVC.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "share/lists/AvatarImageView.h"
#include "share/lists/ListRequest.h"
#include "share/lists/UserListParsing.h"
#include "share/lists/UserRowCell.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/AtListVC.h"

AtFriendsTableVC::AtFriendsTableVC(QObject *parent) : PullToReloadTableVC(Mode::OnlyLoadMore, parent) {}

AtFriendsTableVC::~AtFriendsTableVC() = default;

void AtFriendsTableVC::viewDidLoad()
{
    PullToReloadTableVC::viewDidLoad();
    // The page goes from 0 to 1 in loadMoreTableViewDataSource, so the first request asks for 400.
    m_currentPage = 0;
    tableView()->setBackgroundBrush(Qt::white);
    tableView()->setSeparatorLines(true);
    m_arrayUsers.clear();
    m_dictAvatar.clear();
    // The reloading flag is set before the first request, so a drag in the meantime starts no
    // second fetch.
    startLoadingAnimation();
    loadMoreTableViewDataSource();
}

void AtFriendsTableVC::loadMoreTableViewDataSource()
{
    ++m_currentPage;
    loadFriends();
}

void AtFriendsTableVC::loadFriends()
{
    const AppDelegate *d = AppDelegate::shared();
    const Users *me = d && d->mDefaultAccount ? d->mDefaultAccount->mAccountUser.get() : nullptr;
    // Without an account the request is made for uid 0.
    const qint64 uid = me ? qint64(me->uid) : 0;
    XAuthAISHttp *request = ListRequest::make(QStringLiteral("statuses/friends.json?&user_id=%1&count=%2")
                                                  .arg(uid)
                                                  .arg(countForPage(m_currentPage)),
                                              this);
    // Kept as a QPointer, which reads null once the request is deleted.
    m_friendsRequest = request;
    request->onFinished(this, [this](platform::HttpRequest *r) { requestFinished(r); });
    request->onFailed(this, [this](platform::HttpRequest *r) { requestFailed(r); });
    request->startAsynchronous();
}

void AtFriendsTableVC::requestFinished(platform::HttpRequest *request)
{
    // deleteLater only schedules the deletion, so the body can still be read below.
    request->deleteLater();
    // Decoded with the records, on the work thread: a reply of megabytes does not stop the window.
    m_parse.start([this, body = request->responseData(),
                   limit = countForPage(m_currentPage)](const platform::BackgroundTask &task) {
        const auto json = ListRequest::jsonArray(body);
        if (!json) {
            task.post([this] {
                platform::Alert::show(platform::L("Error"),
                                      platform::L("Error occurred when loading Friends"), {platform::L("OK")},
                                      0);
                stopLoadingAnimation();
            });
            return;
        }
        const QList<Users> users = usersFromSinaArray(*json, limit);
        task.post([this, users] { finishParsingFriendsArrayInBackgound(users); });
    });
}

void AtFriendsTableVC::finishParsingFriendsArrayInBackgound(QList<Users> users)
{
    // Replaces the rows instead of appending, since each reply holds the list from its start; the
    // end is never reported here, so the footer stays.
    m_arrayUsers = std::move(users);
    tableView()->reloadData();
    stopLoadingAnimation();
}

void AtFriendsTableVC::appendFriends(const QList<Users> &users, bool last)
{
    m_arrayUsers.append(users);
    tableView()->reloadData();
    // The last page removes the footer and ends load-more; any other page puts the footer back to
    // idle.
    if (last)
        dataSourceDidReachEnd();
    else
        stopLoadingAnimation();
}

void AtFriendsTableVC::requestFailed(platform::HttpRequest *request)
{
    request->deleteLater();
    // The error is read after deleteLater, which defers the deletion to the event loop.
    friendsFailed(request->error());
}

void AtFriendsTableVC::friendsFailed(const QString &error)
{
    if (AppDelegate *d = AppDelegate::shared())
        d->showErrorMsg(error);
    stopLoadingAnimation();
}

int AtFriendsTableVC::numberOfRows(platform::TableView *)
{
    return int(m_arrayUsers.size());
}

QWidget *AtFriendsTableVC::cellForRow(platform::TableView *, int row)
{
    if (row < 0 || row >= m_arrayUsers.size())
        return nullptr;
    // Each build registers its avatar under the plain row key, replacing that row's earlier one.
    return makeUserRowCell(m_arrayUsers.at(row), m_dictAvatar, avatarKey(row));
}

AvatarImageView *AtFriendsTableVC::avatarFor(int row) const
{
    return avatarIn(m_dictAvatar, avatarKey(row));
}

void AtFriendsTableVC::didSelectRow(platform::TableView *, int row)
{
    if (row < 0 || row >= m_arrayUsers.size())
        return;
    const Users user = m_arrayUsers.at(row);
    // The screen name goes into the compose text and the user is saved as recent, then the picker
    // closes.
    if (m_atListTableVC) {
        m_atListTableVC->insertAtUser(user.screen_name);
        m_atListTableVC->saveRecentAtForUser(user);
    }
    if (m_atListVC)
        m_atListVC->dismiss();
}

void AtFriendsTableVC::setAtListVC(AtListVC *picker)
{
    m_atListVC = picker;
}

void AtFriendsTableVC::setAtListTableVC(AtListTableVC *vc)
{
    m_atListTableVC = vc;
}
