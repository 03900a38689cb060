#pragma once
#include "app/Users.h"
#include "platform/core/BackgroundTask.h"
#include "platform/ui/TableView.h"
#include "share/lists/UserRowCell.h"

#include <QPointer>
#include <map>
#include <memory>

class AvatarImageView;
class SearchUserVC;
namespace platform {
class HttpRequest;
}

// The table of the "Search Result" page: searches the users named like mSearchText when its view loads,
// under the busy box. Its request is a child and goes with it (the busy box too). Main thread only.
class SearchUserTableVC : public platform::TableViewController {
    Q_OBJECT
public:
    static constexpr int kSearchCount = 50;
    explicit SearchUserTableVC(QObject *parent = nullptr);
    ~SearchUserTableVC() override;

    void setMUserVC(SearchUserVC *page);
    SearchUserVC *mUserVC() const;
    void setMSearchText(const QString &text) { m_searchText = text; }
    QString mSearchText() const { return m_searchText; }
    const QList<Users> &mArrayAllUsers() const { return m_arrayAllUsers; }

    void searchUsers();
    // Closes the whole picker.
    void dismiss();
    void saveRecentAtForUser(const Users &user);

    int numberOfRows(platform::TableView *table) override;
    QWidget *cellForRow(platform::TableView *table, int row) override;
    void didSelectRow(platform::TableView *table, int row) override;

protected:
    void viewDidLoad() override;

private:
    void requestFinished(platform::HttpRequest *request);
    void requestFailed(platform::HttpRequest *request);
    void finishParsingArrayInBackgound(QList<Users> users);
    void hideBusy();

    QPointer<SearchUserVC> m_userVC;
    QString m_searchText;
    QList<Users> m_arrayAllUsers;
    AvatarDict m_dictAvatar;
    bool m_busy = false;
    platform::BackgroundTask m_parse{this}; // the conversion of a reply into records
};
