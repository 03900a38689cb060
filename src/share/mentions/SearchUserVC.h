#pragma once
#include "platform/ui/ViewController.h"

#include <QPointer>

class AtListTableVC;
class SearchUserTableVC;

// The "Search Result" page: the Sina Weibo users whose names match the search text, shown over the mention
// picker inside its sheet. Back returns to the picker with its search as it was; a pick closes the picker.
class SearchUserVC : public platform::ViewController {
    Q_OBJECT
public:
    explicit SearchUserVC(QWidget *parent = nullptr);
    ~SearchUserVC() override;

    SearchUserTableVC *mTableVC() const { return m_tableVC; }
    AtListTableVC *mParentTableVC() const;
    void setMParentTableVC(AtListTableVC *vc);
    void setSearchText(const QString &text);
    // Builds the page; its table then searches.
    void load();
    // Back to the picker.
    void dismiss();

private:
    SearchUserTableVC *m_tableVC;
    QPointer<AtListTableVC> m_parentTableVC;
};
