/*
 * Builds the mention picker sheet and switches between its two lists. The constructor takes over
 * the recent and following table controllers, and viewDidLoad wires them to this sheet and to each
 * other. It then builds one header widget, the search bar over two tab buttons, which is moved to
 * whichever table is shown. The search display runs on the recent-tab controller, and its results
 * sit inside the list area below the search bar. layoutListArea places the tables, the results
 * frame, the background image and the search page on every resize.
 */
#include "share/mentions/AtListVC.h"

#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/TableView.h"
#include "share/lists/ListTheme.h"
#include "share/mentions/AtFriendsTableVC.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/SearchUserVC.h"

#include <QLabel>

namespace {
constexpr int kTitleHeight = 45;
constexpr int kSearchBarHeight = 44;
constexpr int kTabHeight = 47;

platform::ImageButton *tabButton(QWidget *parent, const QRect &frame, const QString &title,
                                 const QString &image)
{
    // The normal and highlighted states share the "_01.png" image, and only the selected state
    // uses the plain name.
    auto *b = new platform::ImageButton(title, parent);
    b->setGeometry(frame);
    b->setText(title);
    b->setBackgroundImageNamed(image + QStringLiteral("_01.png"), platform::ImageButton::State::Normal);
    b->setBackgroundImageNamed(image + QStringLiteral(".png"), platform::ImageButton::State::Selected);
    b->setBackgroundImageNamed(image + QStringLiteral("_01.png"), platform::ImageButton::State::Highlighted);
    QFont f = b->font();
    f.setPixelSize(14);
    f.setBold(true);
    b->setFont(f);
    b->setContentsMargins(0, -3, 0, 0);
    return b;
}

void styleTab(platform::ImageButton *b, bool chosen)
{
    b->setSelected(chosen);
    // The chosen tab ignores the mouse, so clicking the tab already shown does not run selectTab
    // again.
    b->setAttribute(Qt::WA_TransparentForMouseEvents, chosen);
    b->setTitleColor(chosen ? Qt::white : QColor(100, 100, 100));
    b->setTitleShadow(chosen ? QColor(138, 138, 138) : QColor(222, 227, 231),
                      chosen ? QPoint(0, -1) : QPoint(0, 1));
}
} // namespace

AtListVC::AtListVC(QWidget *parent) : AtListVC(new AtListTableVC, new AtFriendsTableVC, parent) {}

AtListVC::AtListVC(AtListTableVC *tableVC, AtFriendsTableVC *friendsTableVC, QWidget *parent)
    : platform::ViewController(parent), m_tableVC(tableVC), m_friendsTableVC(friendsTableVC)
{
    // Both controllers become children of this sheet, so their lifetime follows it even when the
    // default constructor created them.
    m_tableVC->setParent(this);
    m_friendsTableVC->setParent(this);
    setAccessibleName(platform::L("Select People"));
    resize(540, 620);
    // Runs after resize, because listArea, and with it the header width, is computed from the 540
    // x 620 size.
    viewDidLoad();
}

AtListVC::~AtListVC()
{
    // The controllers go before the widgets that hold their tables.
    delete m_searchPage;
    // Deleting a child removes it from this object's children, so the base destructor does not
    // delete these controllers a second time.
    delete m_friendsTableVC;
    delete m_tableVC;
}

void AtListVC::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 ListTheme::color(&ThemeFont::Background_Panel_color, QColor(230, 232, 235)));
    setPalette(pal);

    m_tableView = m_tableVC->tableView();
    m_tableView->setParent(this);
    // The recent controller, the following controller and the sheet all get references to each
    // other before any tab is selected.
    m_tableVC->setMAtListVC(this);
    m_friendsTableVC->setAtListVC(this);
    m_friendsTableVC->setAtListTableVC(m_tableVC);

    // The background covers the whole sheet and lets clicks through. The tables are stacked under
    // it, so it draws over their edges while they still get input.
    m_frameImage = new QLabel(this);
    m_frameImage->setGeometry(0, 0, 540, 620);
    m_frameImage->setScaledContents(true);
    m_frameImage->setPixmap(platform::Bundle::pixmap(QStringLiteral("send_bg.png")));
    m_frameImage->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *bar =
        new platform::NavBar(platform::NavBar::Variant::Sheet, platform::L("Select People"), this, 12);
    platform::ImageButton *back =
        bar->setLeftButton(platform::L("Back"), QRect(0, 6, 80, 33), ListTheme::path(&Themes::mBtnLeft));
    setEscapeButton(back);
    back->setShowsTouchWhenHighlighted(true);
    back->setFont(platform::boldFont(14));
    back->setText(platform::L("Back"));
    back->setTitleColor(ListTheme::color(&ThemeFont::Mask_Button_color, Qt::white));
    back->setTitleShadow(ListTheme::pair(&ThemeFont::Mask_Button_emboss).shadowColor(), {0, -1});
    connect(back, &QAbstractButton::clicked, this, &AtListVC::dismiss);

    // The header: search bar over the two tabs.
    const int listWidth = listArea().width();
    // Created without a parent, it belongs to whichever table has it as header view; selectTab
    // moves it between the two tables.
    m_topView = new QWidget;
    m_topView->resize(listWidth, kSearchBarHeight + kTabHeight);
    m_searchBar = new platform::SearchBar(m_topView);
    m_searchBar->setGeometry(0, 0, listWidth, kSearchBarHeight);
    m_searchBar->setTintColor(QColor(216, 216, 216));
    m_searchBar->setPlaceholder(platform::L("Search"));
    m_tableVC->setSearchBar(m_searchBar);
    // With the 540-wide sheet the list is 532 wide, so the recent tab gets 284 and the following
    // tab gets the remaining 248.
    const int left = listWidth * 284 / 532;
    m_recentItem = tabButton(m_topView, QRect(0, kSearchBarHeight, left, kTabHeight),
                             QStringLiteral("最近@的好友"), QStringLiteral("search_left"));
    m_foItem = tabButton(m_topView, QRect(left, kSearchBarHeight, listWidth - left, kTabHeight),
                         QStringLiteral("关注的人"), QStringLiteral("search_right"));
    connect(m_recentItem, &QAbstractButton::clicked, this, &AtListVC::RecentItemSelected);
    connect(m_foItem, &QAbstractButton::clicked, this, &AtListVC::FollowingItemSelected);
    m_tableView->setTableHeaderView(m_topView);

    m_display = new platform::SearchDisplayController(m_searchBar, this, m_tableVC);
    m_display->keepResultsBelow(m_frameImage);
    m_tableVC->setDisplaySearchController(m_display);

    layoutListArea();
    // Opening the picker on the recent tab still loads the following table, because selectTab asks
    // for it.
    RecentItemSelected();
}

QRect AtListVC::listArea() const
{
    // For 540 x 620 this gives (5, 45, 532, 570): 5 on the left, 3 on the right and 5 at the
    // bottom.
    return QRect(5, kTitleHeight, width() - 8, height() - kTitleHeight - 5);
}

void AtListVC::layoutListArea()
{
    const QRect area = listArea();
    // The following table is only placed once it is loaded, so a resize alone never forces it to
    // load.
    for (platform::TableView *t :
         {m_tableView.data(), m_friendsTableVC->isViewLoaded() ? m_friendsTableVC->tableView() : nullptr})
        if (t)
            t->setGeometry(area);
    if (m_display)
        m_display->setResultsFrame(area.adjusted(0, kSearchBarHeight, 0, 0));
    if (m_frameImage)
        m_frameImage->setGeometry(rect());
    if (m_searchPage)
        m_searchPage->setGeometry(rect());
}

void AtListVC::resizeEvent(QResizeEvent *e)
{
    platform::ViewController::resizeEvent(e);
    layoutListArea();
}

platform::TableView *AtListVC::shownTable() const
{
    return m_recentShown ? m_tableView.data() : m_friendsTableVC->tableView();
}

void AtListVC::selectTab(bool recent)
{
    platform::TableView *recentTable = m_tableView;
    platform::TableView *friendsTable = m_friendsTableVC->tableView(); // loads it: the first request goes out
    // The following table joins this sheet the first time any tab is chosen, and is laid out at
    // that point.
    if (friendsTable->parentWidget() != this) {
        friendsTable->setParent(this);
        layoutListArea();
    }
    platform::TableView *chosen = recent ? recentTable : friendsTable;
    platform::TableView *other = recent ? friendsTable : recentTable;
    // A header view can sit in only one table, so it is taken from the hidden table before the
    // shown one gets it.
    if (other->tableHeaderView() == m_topView)
        other->takeTableHeaderView();
    if (chosen->tableHeaderView() != m_topView)
        chosen->setTableHeaderView(m_topView);
    other->hide();
    chosen->show();
    chosen->stackUnder(m_frameImage);
    m_recentShown = recent;
    styleTab(m_recentItem, recent);
    styleTab(m_foItem, !recent);
}

void AtListVC::RecentItemSelected()
{
    selectTab(true);
}

void AtListVC::FollowingItemSelected()
{
    selectTab(false);
}

void AtListVC::dismiss()
{
    dismissModalViewControllerAnimated(true);
}

void AtListVC::showSearchResult(const QString &text)
{
    // Only one search page exists at a time; while it is open, further calls are ignored and its
    // text is not changed. Once it is deleted the pointer clears and a new page can open.
    if (m_searchPage)
        return;
    m_searchPage = new SearchUserVC(this);
    m_searchPage->setMParentTableVC(m_tableVC);
    m_searchPage->setSearchText(text);
    m_searchPage->setGeometry(rect());
    m_searchPage->show();
    m_searchPage->raise();
    // Loading starts only after the parent controller and the search text are set.
    m_searchPage->load();
}
