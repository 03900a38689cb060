#pragma once
#include "share/mentions/AtListVC.h"

class RRAtListTableVC;
class RRFriendsListTVC;

// The Renren friend picker: the mention picker with the Renren recent list and search (first tab) and the
// Renren friends list (second tab).
class ChooseRRFriendsVC : public AtListVC {
    Q_OBJECT
public:
    explicit ChooseRRFriendsVC(QWidget *parent = nullptr);

    RRAtListTableVC *rrTableVC() const;
    RRFriendsListTVC *rrFriendsTableVC() const;
};
