#pragma once
#include "platform/ViewController.h"

#include <QByteArray>
#include <QPointer>

namespace platform {
class ImageButton;
}

// The share screen: the root of its own navigation stack, shown in a form sheet.
class ShareGifViewController : public platform::ViewController {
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

    // Cancel: closes the sheet; the editor may show the same GIF again.
    void backBtnAction();
    // Home: closes the sheet and returns to the screen the GIF came from.
    void backHomeBtnAction();

private:
    void viewDidLoad();

    QByteArray m_gifData;
    QPointer<platform::ViewController> m_parentVC;
};
