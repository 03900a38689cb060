/*
 * Builds the Renren mention picker from its two Renren tables; the typed getters cast back the
 * tables passed to AtListVC here.
 */
#include "networks/renren/ChooseRRFriendsVC.h"

#include "networks/renren/RRAtListTableVC.h"
#include "networks/renren/RRFriendsListTVC.h"

ChooseRRFriendsVC::ChooseRRFriendsVC(QWidget *parent)
    : AtListVC(new RRAtListTableVC, new RRFriendsListTVC, parent)
{
}

RRAtListTableVC *ChooseRRFriendsVC::rrTableVC() const
{
    return static_cast<RRAtListTableVC *>(mTableVC());
}

RRFriendsListTVC *ChooseRRFriendsVC::rrFriendsTableVC() const
{
    return static_cast<RRFriendsListTVC *>(friendsTableVC());
}
