#pragma once
#include "app/Users.h"
#include "platform/core/BackgroundTask.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/TableView.h"
#include "share/lists/UserRowCell.h"
#include "share/mentions/MentionSearch.h"

#include "platform/ui/TextView.h"
#include <QJsonArray>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AtListVC;
class AvatarImageView;
namespace platform {
class HttpRequest;
}

// The mention picker's recent tab and its whole search: the users this login mentioned before (newest
// first), the filter as the user types (Chinese names by their pinyin initials), the suggestions from the
// network, and the pick: "@name " inserted at the compose caret and the user remembered.
// Requests are children of this controller and go with it; work-thread results reach it only while it
// lives. Main thread only.
class AtListTableVC : public platform::TableViewController,
                      public platform::SearchDisplayDelegate,
                      public platform::SearchBarDelegate {
    Q_OBJECT
public:
    static constexpr int kRecentRows = 30;

    explicit AtListTableVC(QObject *parent = nullptr);
    ~AtListTableVC() override;

    void setMComposeTextView(platform::TextView *view) { m_composeTextView = view; }
    platform::TextView *mComposeTextView() const { return m_composeTextView; }
    void setMAtListVC(AtListVC *picker);
    AtListVC *mAtListVC() const;
    void setSearchBar(platform::SearchBar *bar) { m_searchBar = bar; }
    platform::SearchBar *SearchBar() const { return m_searchBar; }
    void setDisplaySearchController(platform::SearchDisplayController *display);
    platform::SearchDisplayController *DisplaySearchController() const { return m_display; }

    // Remembers a pick in this picker's recent-mention files.
    virtual void saveRecentAtForUser(const Users &user);
    void loadRecentAt();
    // Runs the profile request, input waiting meanwhile, then hands `done` the record filled from it;
    // nothing when it failed or the reply is not a user. Dropped when this picker goes first.
    using FoundUser = std::function<void(std::optional<Users>)>;
    void loadProfileForUser(const Users &user, FoundUser done);
    void insertAtUser(const QString &screenName);
    void reloadUserList();

    // "@name " at `place` (clamped to the text); `caret` gets the position right after the blank.
    static QString insertMention(const QString &text, int place, const QString &screenName, int *caret);

    const QList<Users> &mArrayRecent() const { return m_arrayRecent; }
    const QList<Users> &mArrayUsers() const { return m_arrayUsers; }
    const QList<Users> &mArrayFiltered() const { return m_arrayFiltered; }
    bool isLoadingResult() const { return m_isLoadingResult; }
    MentionSearch::Rows resultRows() const;
    platform::TableView *resultsTable() const;
    AvatarImageView *avatarFor(platform::TableView *table, int row) const;

    // Table data source and delegate, for both lists.
    int numberOfRows(platform::TableView *table) override;
    QWidget *cellForRow(platform::TableView *table, int row) override;
    bool willSelectRow(platform::TableView *table, int row) override;
    void didSelectRow(platform::TableView *table, int row) override;
    void scrollViewWillBeginDragging(platform::TableView *table) override;

    bool searchDisplayShouldReloadTableForSearchString(platform::SearchDisplayController *display,
                                                       const QString &text) override;
    void searchDisplayWillBeginSearch(platform::SearchDisplayController *display) override;
    void searchBarSearchButtonClicked(platform::SearchBar *bar) override;
    void searchBarCancelButtonClicked(platform::SearchBar *bar) override;

    static QString loginID();

protected:
    void viewDidLoad() override;
    // --- Hooks of the other network's picker ---
    // The remembered users, newest first.
    virtual QList<Users> loadRecentArray() const;
    // The network's user search for the search bar's text; it ends with showFoundUsers or
    // stopLoadingAnimation.
    virtual void loadSuggestion();
    // A found user about to be remembered, made complete for `done`; nothing when it cannot be (its profile
    // could not be fetched).
    virtual void completeFoundUser(const Users &user, FoundUser done);
    // The "Search All Users" row.
    virtual void searchAllUsers();

    void startLoadingAnimation();
    void stopLoadingAnimation();
    // A pick whose remembering failed: the user is told why.
    static void tellNotRemembered(const QString &error);
    // The latest search's users: they replace the found ones and the results list is redrawn.
    void showFoundUsers(QList<Users> users);
    QString searchText() const;

private:
    void requestFinished(platform::HttpRequest *request, quint64 ticket);
    void requestFailed(platform::HttpRequest *request);
    void finishParsingUsersArrayInBackgound(QList<Users> users, quint64 ticket);
    QString avatarPrefix(platform::TableView *table) const;
    void closePicker();

    QList<Users> m_arrayRecent, m_arrayUsers, m_arrayFiltered;
    AvatarDict m_dictAvatar;
    QPointer<platform::SearchBar> m_searchBar;
    QPointer<platform::SearchDisplayController> m_display;
    QPointer<platform::TextView> m_composeTextView;
    QPointer<AtListVC> m_atListVC;
    LatestRequest m_latest;
    bool m_isLoadingResult = false;
    platform::BackgroundTask m_parse{this}; // the conversion of a reply into records
};
