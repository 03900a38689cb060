#pragma once
#include "platform/core/BackgroundTask.h"
#include "platform/ui/GroupedTable.h"
#include "platform/ui/ViewController.h"

namespace platform {
class ImageButton;
}
class NetworkService;

// The settings: binds and unbinds the registered networks, chooses the GIF size, opens the tutorial, shows
// the version, and carries the one-time rating prompt and the offer to follow the maker after a Sina Weibo
// login. The root of its own navigation stack in a sheet; Done closes it.
class SettingsViewController : public platform::ViewController, private platform::GroupedTable::DataSource {
    Q_OBJECT
public:
    explicit SettingsViewController(QWidget *parent = nullptr);
    ~SettingsViewController() override;

    platform::GroupedTable *settingsTableView = nullptr;
    platform::ImageButton *doneBtn = nullptr;

    void doneBtnAction();
    void gifTeachAction();
    // The rating prompt, on the main thread.
    void popRateMirvoInfo();
    // The offer to follow the maker's Sina Weibo account.
    void followMirvoAlert();
    // Sends the follow request on a work thread, signed with the bound account's tokens as they are now.
    void followMirvo();

    // The size rows' text for a "gifSize" value ("240 x 240" when unset).
    static QString gifSizeText(int gifSize);

private:
    void viewDidLoad();
    void checkRate();
    // A network row: its login when none is stored, else Disconnect; decided once the login is read.
    void accountAction(NetworkService *service);
    void accountActionWithLoginRead(NetworkService *service);
    void showSizeSheet();

    int numberOfSections() const override { return 3; }
    int numberOfRows(int section) const override;
    platform::TableCell cell(int section, int row) const override;
    int headerHeight(int section) const override { return section == 0 ? 45 : 0; }
    QWidget *headerView(int section) override;
    int footerHeight(int section) const override { return section == 2 ? 100 : 0; }
    QWidget *footerView(int section) override;
    void didSelectRow(int section, int row) override;

    platform::BackgroundTask m_rateTask{this};
};
