#pragma once
#include "app/FrameList.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>

class QLabel;
class QScrollArea;
namespace platform {
class ImageButton;
class ProgressHud;
} // namespace platform

// The effect chooser. Its creator fills capturedImages (240 x 240 frames) right after creating it.
class ChooseLomoViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit ChooseLomoViewController(QWidget *parent = nullptr);
    ~ChooseLomoViewController() override;

    QList<QImage> capturedImages;
    // The outgoing frames; handed to the editor as the same list object.
    SharedFrameList capturedImagesLomoed() const { return m_lomoed; }

    platform::ImageButton *doneBtn = nullptr;
    platform::ImageButton *backBtn = nullptr;
    platform::ImageButton *rotateBtn = nullptr;
    QList<platform::ImageButton *> lomoBtns;
    QList<QLabel *> whiteCase;
    QLabel *previewLomoImageView = nullptr;
    QImage originalPreviewImage;
    float degrees = 0;
    QPointer<platform::ProgressHud> HUD;

    int chosenEffect() const;
    // The angle the rotate button turns the frames to next.
    int nextRotation() const { return m_nextRotation; }
    bool isPassing() const { return m_passing; }

    void chooseLomo(int index);
    void refreshLomo();
    void rotateBtnAction();
    void backBtnAction();
    void doneBtnAction();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void loadView();
    void hiddenAllWhiteCase();
    void showFirstFrame();
    void showPreview();
    void setControlsEnabled(bool on);
    void push(const FrameList &frames);
    void pushEditor();
    static void framesLost();

    SharedFrameList m_lomoed;
    bool m_passing = false;
    int m_chosenEffect = 0;
    int m_nextRotation = 90;
    bool m_editorPending = false; // frames passed while another screen was on top
};
