#pragma once
#include "platform/ui/ImageButton.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/ViewController.h"
#include "share/mentions/SearchUserVC.h"

#include <QLabel>

#include <QPointer>

class AtFriendsTableVC;
class AtListTableVC;

// The mention picker, a 540 x 620 sheet: a title bar with "Select People" and Back, a header with the search
// bar and the tabs "最近@的好友" (recent mentions) and "关注的人" (following), and the list area. The
// "Search Result" page opens over it inside the same sheet; its Back returns here with the search as it
// was. A pick on any list inserts the mention and closes the whole picker.
class AtListVC : public platform::ViewController {
    Q_OBJECT
public:
    explicit AtListVC(QWidget *parent = nullptr);
    ~AtListVC() override;

    AtListTableVC *mTableVC() const { return m_tableVC; }
    AtFriendsTableVC *friendsTableVC() const { return m_friendsTableVC; }
    platform::ImageButton *recentItem() const { return m_recentItem; }
    platform::ImageButton *foItem() const { return m_foItem; }
    platform::SearchBar *searchBar() const { return m_searchBar; }
    platform::SearchDisplayController *searchDisplay() const { return m_display; }
    SearchUserVC *searchResultPage() const { return m_searchPage; }
    // The list shown now.
    platform::TableView *shownTable() const;

    void dismiss();
    void RecentItemSelected();
    void FollowingItemSelected();
    // Opens the "Search Result" page for the text, inside this sheet.
    void showSearchResult(const QString &text);

protected:
    // With another network's controllers, taken over.
    AtListVC(AtListTableVC *tableVC, AtFriendsTableVC *friendsTableVC, QWidget *parent);
    void resizeEvent(QResizeEvent *e) override;

private:
    void viewDidLoad();
    void selectTab(bool recent);
    QRect listArea() const;
    void layoutListArea();

    AtListTableVC *m_tableVC;
    AtFriendsTableVC *m_friendsTableVC;
    QPointer<platform::ImageButton> m_recentItem, m_foItem;
    QPointer<QWidget> m_topView;
    QPointer<platform::TableView> m_tableView;
    QPointer<platform::SearchBar> m_searchBar;
    QPointer<platform::SearchDisplayController> m_display;
    QPointer<QLabel> m_frameImage;
    QPointer<SearchUserVC> m_searchPage;
    bool m_recentShown = true;
};
