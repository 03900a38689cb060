/*
 * Turns a table's drags into fetches. scrollViewDidScroll updates the header and footer labels
 * during a drag, and scrollViewDidEndDragging asks LoadMoreRule for an action and calls the
 * subclass hook. The dataSource… methods then put the views back to idle. m_reloading is set as a
 * fetch starts and cleared by whichever completion method the subclass calls; while it is set it
 * blocks new fetches and label changes. m_reachedEnd stops load-more for good once set.
 */
#include "share/lists/PullToReloadTableVC.h"

#include "app/Themes.h"
#include "share/lists/ListTheme.h"
#include "share/lists/LoadMoreRule.h"
#include "share/lists/LoadMoreView.h"
#include "share/lists/PullToReloadView.h"

PullToReloadTableVC::PullToReloadTableVC(Mode mode, QObject *parent)
    : platform::TableViewController(parent), m_onlyLoadMoreView(mode == Mode::OnlyLoadMore)
{
}

PullToReloadTableVC::~PullToReloadTableVC() = default;

void PullToReloadTableVC::viewDidLoad()
{
    loadHeaderAndFooter();
}

void PullToReloadTableVC::loadHeaderAndFooter()
{
    platform::TableView *table = tableView();
    const QImage pattern = ListTheme::image(&Themes::mBackground_timeline);
    if (!pattern.isNull())
        table->setBackgroundBrush(QBrush(pattern));
    // The header and footer are at least 540 wide even before the viewport has its final size.
    const int width = qMax(table->viewport()->width(), 540);
    if (!m_onlyLoadMoreView) {
        // Above the first row, out of sight until pulled down.
        m_refreshHeaderView = new PullToReloadView(QRect(0, -300, width, 300), table->viewport());
    }
    table->setSeparatorLines(false);
    m_loadMoreFooterView = new LoadMoreView(QRect(0, 0, width, 40));
    table->setTableFooterView(m_loadMoreFooterView);
}

void PullToReloadTableVC::startLoadingAnimation()
{
    // A second call during a fetch changes nothing, so the spinner is not restarted.
    if (m_reloading)
        return;
    if (m_loadMoreFooterView)
        m_loadMoreFooterView->toggleActivityView(true);
    m_reloading = true;
}

void PullToReloadTableVC::stopLoadingAnimation()
{
    if (m_loadMoreFooterView) {
        // The status is set first because toggleActivityView(false) leaves the text, which would
        // otherwise stay "Loading ...".
        m_loadMoreFooterView->setStatus(LoadMoreView::PullUp);
        m_loadMoreFooterView->toggleActivityView(false);
    }
    m_reloading = false;
}

void PullToReloadTableVC::dataSourceDidFinishLoadingMoreData()
{
    m_reloading = false;
    if (m_loadMoreFooterView) {
        m_loadMoreFooterView->setStatus(LoadMoreView::PullUp);
        m_loadMoreFooterView->toggleActivityView(false);
    }
}

void PullToReloadTableVC::dataSourceDidReachEnd()
{
    m_reloading = false;
    m_reachedEnd = true;
    // The footer is only taken off the table here; m_reachedEnd makes scrollViewDidEndDragging
    // ignore every later LoadMore.
    if (m_loadMoreFooterView)
        tableView()->setTableFooterView(nullptr);
}

void PullToReloadTableVC::dataSourceDidFinishLoadingNewDataAnimated(bool)
{
    m_reloading = false;
    if (m_refreshHeaderView) {
        // Unflipping only when flipped leaves the flag down for the next pull.
        if (m_refreshHeaderView->isFlipped())
            m_refreshHeaderView->flipImageAnimated(false);
        m_refreshHeaderView->setStatus(PullToReloadView::PullDown);
        m_refreshHeaderView->toggleActivityView(false);
    }
}

void PullToReloadTableVC::showLoadMoreAnimated(bool)
{
    m_reloading = true;
    if (m_loadMoreFooterView)
        m_loadMoreFooterView->toggleActivityView(true);
}

void PullToReloadTableVC::showReloadAnimationAnimated(bool)
{
    m_reloading = true;
    if (m_refreshHeaderView)
        m_refreshHeaderView->toggleActivityView(true);
}

void PullToReloadTableVC::scrollViewWillBeginDragging(platform::TableView *)
{
    if (!m_reloading && m_refreshHeaderView)
        m_checkForRefresh = true;
}

void PullToReloadTableVC::scrollViewDidScroll(platform::TableView *table)
{
    // Nothing changes during a fetch. A list without a header (load-more mode) also returns here,
    // so its footer never reads "Release to load more...".
    if (!m_refreshHeaderView || m_reloading)
        return;
    const int y = table->contentOffsetY();
    // Passing -65 flips to release and coming back between -65 and 0 flips back: y -80 flips, then
    // y -30 unflips. m_checkForRefresh limits this to drags that began while idle.
    if (m_checkForRefresh && y < LoadMoreRule::kRefreshOffset && !m_refreshHeaderView->isFlipped()) {
        m_refreshHeaderView->flipImageAnimated(true);
        m_refreshHeaderView->setStatus(PullToReloadView::ReleaseToRefresh);
    } else if (m_checkForRefresh && y > LoadMoreRule::kRefreshOffset && y < 0 &&
               m_refreshHeaderView->isFlipped()) {
        m_refreshHeaderView->flipImageAnimated(true);
        m_refreshHeaderView->setStatus(PullToReloadView::PullDown);
    } else if (y > table->contentHeight() - LoadMoreRule::kLoadMoreDistance && m_loadMoreFooterView) {
        m_loadMoreFooterView->setStatus(LoadMoreView::ReleaseToLoad);
    }
}

void PullToReloadTableVC::scrollViewDidEndDragging(platform::TableView *table)
{
    // The rule judges the offset at which the drag ended.
    const auto action = LoadMoreRule::dragEnded(m_reloading, !m_onlyLoadMoreView, table->draggedOffsetY(),
                                                table->contentHeight());
    // Cleared before acting, so the next drag must begin while idle to flip the header again.
    m_checkForRefresh = false;
    if (action == LoadMoreRule::Action::Refresh) {
        showReloadAnimationAnimated(true);
        reloadTableViewDataSource();
    } else if (action == LoadMoreRule::Action::LoadMore && !m_reachedEnd) {
        showLoadMoreAnimated(true);
        loadMoreTableViewDataSource();
    }
}
