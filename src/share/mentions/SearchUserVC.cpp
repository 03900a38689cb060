/*
 * Builds the "Search Result" page. The page owns a SearchUserTableVC that points back to it. load
 * lays out the table, adds the sheet bar with a Back button and then starts the search. dismiss
 * hides the page and schedules its deletion, and the table controller goes with it.
 */
#include "share/mentions/SearchUserVC.h"

#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "platform/store/Localized.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "share/lists/ListTheme.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/SearchUserTableVC.h"

#include <QLabel>

SearchUserVC::SearchUserVC(QWidget *parent)
    : platform::ViewController(parent), m_tableVC(new SearchUserTableVC(this))
{
    setAccessibleName(platform::L("Search Result"));
    m_tableVC->setMUserVC(this);
}

SearchUserVC::~SearchUserVC()
{
    // The controller is a QObject child of this page. Deleting it here first also removes it from
    // the child list, so the base destructor does not delete it again.
    delete m_tableVC;
}

void SearchUserVC::setSearchText(const QString &text)
{
    m_tableVC->setMSearchText(text);
}

void SearchUserVC::load()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 ListTheme::color(&ThemeFont::Background_Panel_color, QColor(230, 232, 235)));
    setPalette(pal);

    // Laid out for the sheet: the table fills what the title bar leaves.
    platform::TableView *table = m_tableVC->tableView();
    table->setParent(this);
    // For a 400x300 page the table sits at (5,45) with a size of 392x250, which leaves 45 pixels
    // above it for the bar.
    table->setGeometry(5, 45, width() - 8, height() - 50);
    table->show();

    auto *bar =
        new platform::NavBar(platform::NavBar::Variant::Sheet, platform::L("Search Result"), this, 12);
    platform::ImageButton *back =
        bar->setLeftButton(platform::L("Back"), QRect(0, 6, 80, 33), ListTheme::path(&Themes::mBackBtn));
    // Escape triggers the same Back button.
    setEscapeButton(back);
    back->setShowsTouchWhenHighlighted(true);
    connect(back, &QAbstractButton::clicked, this, &SearchUserVC::dismiss);
    bar->show();
    // The search runs last, once the table it fills is in place.
    m_tableVC->searchUsers();
}

void SearchUserVC::dismiss()
{
    hide();
    // deleteLater lets the click that called this return before the page is destroyed.
    deleteLater();
}

AtListTableVC *SearchUserVC::mParentTableVC() const
{
    return m_parentTableVC;
}

void SearchUserVC::setMParentTableVC(AtListTableVC *vc)
{
    m_parentTableVC = vc;
}
