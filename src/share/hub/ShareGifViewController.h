#pragma once
#include "platform/ui/GroupedTable.h"
#include "platform/ui/ViewController.h"
#include "share/NetworkService.h"

#include <QByteArray>
#include <QPointer>

namespace platform {
class ImageButton;
}

// The share screen: the root of its own navigation stack, shown in a form sheet. Its table lists the
// registered networks (compose when a login is stored, else the network's login, after which the row runs
// again), mail, where the GIFs are, the tutorial and the settings; it carries the application's ad banner.
class ShareGifViewController : public platform::ViewController, private platform::GroupedTable::DataSource {
    Q_OBJECT
public:
    explicit ShareGifViewController(QWidget *parent = nullptr);
    ~ShareGifViewController() override;

    void setGifData(const QByteArray &data);
    QByteArray gifData() const { return m_gifData; }
    void setParentVC(platform::ViewController *vc) { m_parentVC = vc; }

    // Opens the share screen from `presenter` in the steps every caller uses: a navigation controller in
    // a form sheet, the container given the sheet frame, setGifData, setParentVC (when given), then the
    // delegate's mOrgSelectedImage set from the GIF's first frame.
    static ShareGifViewController *presentFrom(platform::ViewController *presenter, const QByteArray &gif,
                                               platform::ViewController *parentVC = nullptr);

    platform::ImageButton *cancelBtn = nullptr;
    platform::ImageButton *homeBtn = nullptr;
    platform::GroupedTable *shareTableView = nullptr;
    platform::ImageButton *otherAppBtn[2] = {nullptr, nullptr};

    // Cancel: closes the sheet; the editor may show the same GIF again.
    void backBtnAction();
    // Home: closes the sheet and returns to the screen the GIF came from.
    void backHomeBtnAction();

    // A network row: its compose screen when a login is stored, else its login.
    void sendNetworkAction(NetworkService *service);
    // The Sina Weibo login that this screen opened has completed: the row runs again 0.5 s later.
    void presentComposeVCAfterDelay();
    void sendMailAction();
    void saveGifToDucuments();
    void gifTeachAction();
    void setBtnAction();
    void otherAppAction(int index);

    // Delayed row runs not yet due (tests).
    int pendingReruns() const { return m_pendingReruns; }

private:
    void viewDidLoad();
    void attachAdBanner();
    void runNetworkRow(NetworkService *service, bool rerun);
    void runNetworkRowWithLoginRead(NetworkService *service, bool rerun);
    void rerunAfterDelay(NetworkService *service);

    int numberOfSections() const override { return 4; }
    int numberOfRows(int section) const override;
    platform::TableCell cell(int section, int row) const override;
    int footerHeight(int section) const override { return section == 2 ? 230 : 0; }
    QWidget *footerView(int section) override;
    void didSelectRow(int section, int row) override;

    QByteArray m_gifData;
    QPointer<platform::ViewController> m_parentVC;
    int m_pendingReruns = 0;
};
