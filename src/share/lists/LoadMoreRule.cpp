/*
 * Decides what a finished drag does from the fetch state, the mode and the offsets.
 */
#include "share/lists/LoadMoreRule.h"

LoadMoreRule::Action LoadMoreRule::dragEnded(bool reloading, bool refreshMode, int offsetY, int contentHeight)
{
    if (reloading)
        return Action::None;
    if (refreshMode && offsetY <= kRefreshOffset)
        return Action::Refresh;
    // With contentHeight 1000 the threshold is 580: an offset of 600 loads more, and 500 does
    // nothing.
    if (offsetY >= contentHeight - kLoadMoreDistance)
        return Action::LoadMore;
    return Action::None;
}
