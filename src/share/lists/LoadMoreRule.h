#pragma once

// When a list that loads more at its end fetches: decided when a drag ends.
class LoadMoreRule {
public:
    static constexpr int kLoadMoreDistance = 420; // points from the end of the content
    static constexpr int kRefreshOffset = -65;    // pull-down distance of the refresh mode

    enum class Action { None, Refresh, LoadMore };

    // Nothing while a fetch runs; the refresh first (refresh mode only); then a drag that ends with the top
    // of the visible area at least the content height minus 420 points loads more, however short the list.
    static Action dragEnded(bool reloading, bool refreshMode, int offsetY, int contentHeight);
};
