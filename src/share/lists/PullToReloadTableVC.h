#pragma once
#include "platform/ui/TableView.h"
#include "share/lists/LoadMoreView.h"
#include "share/lists/PullToReloadView.h"

#include <QPointer>

// A list that fetches more rows when a drag ends within 420 points of the end of its content. The base
// decides when to fetch and keeps the footer and `reloading` in step; subclasses supply the rows and the
// fetch (loadMoreTableViewDataSource) and end every fetch with stopLoadingAnimation(), or with
// dataSourceDidReachEnd() when the page was the last. Plain construction gives the refresh mode with a
// pull-down header as well. Main thread only.
class PullToReloadTableVC : public platform::TableViewController {
    Q_OBJECT
public:
    enum class Mode { Refresh, OnlyLoadMore };
    explicit PullToReloadTableVC(Mode mode = Mode::Refresh, QObject *parent = nullptr);
    ~PullToReloadTableVC() override;

    bool reloading() const { return m_reloading; }
    void setReloading(bool on) { m_reloading = on; }
    bool onlyLoadMoreView() const { return m_onlyLoadMoreView; }
    LoadMoreView *loadMoreFooterView() const { return m_loadMoreFooterView; }
    PullToReloadView *refreshHeaderView() const { return m_refreshHeaderView; }

    // Hooks.
    virtual void loadMoreTableViewDataSource() {}
    virtual void reloadTableViewDataSource() {}
    void startLoadingAnimation();
    void stopLoadingAnimation();
    void dataSourceDidFinishLoadingMoreData();
    // The last page has come (a short or an empty one): the footer goes and no drag fetches again.
    void dataSourceDidReachEnd();
    bool reachedEnd() const { return m_reachedEnd; }
    void dataSourceDidFinishLoadingNewDataAnimated(bool animated);
    void showLoadMoreAnimated(bool animated);
    void showReloadAnimationAnimated(bool animated);

    void scrollViewWillBeginDragging(platform::TableView *table) override;
    void scrollViewDidScroll(platform::TableView *table) override;
    void scrollViewDidEndDragging(platform::TableView *table) override;

protected:
    void viewDidLoad() override;

private:
    void loadHeaderAndFooter();

    QPointer<PullToReloadView> m_refreshHeaderView;
    QPointer<LoadMoreView> m_loadMoreFooterView;
    bool m_checkForRefresh = false;
    bool m_reloading = false;
    bool m_reachedEnd = false;
    bool m_onlyLoadMoreView;
};
