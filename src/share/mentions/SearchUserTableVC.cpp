/*
 * Runs one user search over HTTP, turns the reply into user records on a background task and shows
 * them as table rows. searchUsers raises the shared busy box and starts the request. On success
 * the body goes to m_parse, whose posted result stores the users, reloads the table and hides the
 * busy box; a failed request or an unparsable body hides the box and reports an error. Picking a
 * row inserts the screen name into the parent picker, records the pick as recent and closes the
 * picker.
 */
#include "share/mentions/SearchUserTableVC.h"

#include "app/AppDelegate.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "share/lists/AvatarImageView.h"
#include "share/lists/ListRequest.h"
#include "share/lists/UserListParsing.h"
#include "share/lists/UserRowCell.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/AtListVC.h"
#include "share/mentions/SearchUserVC.h"

SearchUserTableVC::SearchUserTableVC(QObject *parent) : platform::TableViewController(parent) {}

SearchUserTableVC::~SearchUserTableVC()
{
    // A controller destroyed while its request is pending still takes down the busy box it raised.
    hideBusy();
}

void SearchUserTableVC::viewDidLoad()
{
    m_arrayAllUsers.clear();
    m_dictAvatar.clear();
    tableView()->setBackgroundBrush(Qt::white);
    tableView()->setSeparatorLines(true);
}

void SearchUserTableVC::hideBusy()
{
    // m_busy makes this idempotent and keeps it from hiding a box this controller never showed.
    if (!m_busy)
        return;
    m_busy = false;
    if (AppDelegate *d = AppDelegate::shared())
        d->HideActivityView();
}

void SearchUserTableVC::searchUsers()
{
    if (AppDelegate *d = AppDelegate::shared()) {
        d->ShowActivityViewWith(platform::L("Loading ..."));
        // The flag is set only when the delegate exists, so it tracks a box that was actually
        // shown.
        m_busy = true;
    }
    XAuthAISHttp *request =
        ListRequest::make(QStringLiteral("users/search.json?count=%1&q=%2")
                              .arg(QString::number(kSearchCount), AppDelegate::urlEncode(m_searchText)),
                          this);
    request->onFinished(this, [this](platform::HttpRequest *r) { requestFinished(r); });
    request->onFailed(this, [this](platform::HttpRequest *r) { requestFailed(r); });
    request->startAsynchronous();
}

void SearchUserTableVC::requestFinished(platform::HttpRequest *request)
{
    // The request is still emitting its signal here, so it is scheduled for deletion rather than
    // deleted.
    request->deleteLater();
    // Decoded with the records, on the work thread: a reply of megabytes does not stop the window.
    m_parse.start([this, body = request->responseData()](const platform::BackgroundTask &task) {
        const auto json = ListRequest::jsonArray(body);
        if (!json) {
            // This body runs on the work thread, so the busy box and the alert are posted back
            // instead of touched here.
            task.post([this] {
                hideBusy();
                platform::Alert::show(platform::L("Error"), platform::L("Error occurred when loading data"),
                                      {platform::L("OK")}, 0);
            });
            return;
        }
        const QList<Users> users = usersFromSinaArray(*json, kSearchCount);
        task.post([this, users] { finishParsingArrayInBackgound(users); });
    });
}

void SearchUserTableVC::finishParsingArrayInBackgound(QList<Users> users)
{
    // Each reply replaces the previous results entirely.
    m_arrayAllUsers = std::move(users);
    tableView()->reloadData();
    hideBusy();
}

void SearchUserTableVC::requestFailed(platform::HttpRequest *request)
{
    request->deleteLater();
    hideBusy();
    // Deletion is deferred until the event loop, so the request's error can still be read here.
    if (AppDelegate *d = AppDelegate::shared())
        d->showErrorMsg(request->error());
}

int SearchUserTableVC::numberOfRows(platform::TableView *)
{
    return int(m_arrayAllUsers.size());
}

QWidget *SearchUserTableVC::cellForRow(platform::TableView *, int row)
{
    // A row outside the list yields no cell instead of an out-of-range access.
    if (row < 0 || row >= m_arrayAllUsers.size())
        return nullptr;
    return makeUserRowCell(m_arrayAllUsers.at(row), m_dictAvatar, avatarKey(row));
}

void SearchUserTableVC::saveRecentAtForUser(const Users &user)
{
    // The page pointer clears when the page goes, and a pick made then is simply not recorded.
    if (m_userVC && m_userVC->mParentTableVC())
        m_userVC->mParentTableVC()->saveRecentAtForUser(user);
}

void SearchUserTableVC::dismiss()
{
    AtListTableVC *parent = m_userVC ? m_userVC->mParentTableVC() : nullptr;
    if (parent && parent->mAtListVC())
        parent->mAtListVC()->dismiss();
}

void SearchUserTableVC::didSelectRow(platform::TableView *, int row)
{
    if (row < 0 || row >= m_arrayAllUsers.size())
        return;
    // The user is copied, because the steps after it close the picker.
    const Users user = m_arrayAllUsers.at(row);
    if (m_userVC && m_userVC->mParentTableVC())
        m_userVC->mParentTableVC()->insertAtUser(user.screen_name);
    saveRecentAtForUser(user);
    // The order matters: the name is inserted and the pick saved before the picker closes.
    dismiss();
}

void SearchUserTableVC::setMUserVC(SearchUserVC *page)
{
    m_userVC = page;
}

SearchUserVC *SearchUserTableVC::mUserVC() const
{
    return m_userVC;
}
