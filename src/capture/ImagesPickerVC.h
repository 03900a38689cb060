#pragma once
#include "platform/core/BackgroundTask.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <atomic>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class TakePictureViewController;

// A 60 x 60 thumbnail of one chosen photo in the album strip.
class ImageButtonView : public QWidget {
    Q_OBJECT
public:
    ImageButtonView(const QRect &frame, const QImage &image, QWidget *parent = nullptr);
    int num() const { return m_num; }
    void setNum(int n) { m_num = n; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage m_thumb;
    int m_num = 0;
};

// The remove button on a thumbnail.
class RedCrossButton : public platform::ImageButton {
    Q_OBJECT
public:
    using platform::ImageButton::ImageButton;
    int myCount() const { return m_myCount; }
    void setMyCount(int n) { m_myCount = n; }

private:
    int m_myCount = 0;
};

// Album import, shown in a 320 x 517 popover: a grid of the pictures folder (and its subfolders) on top,
// the strip of chosen photos, the remaining count and Next below.
class ImagesPickerVC : public platform::ViewController {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 37;
    static constexpr int kHeldSide = 640;

    explicit ImagesPickerVC(QWidget *parent = nullptr);
    ~ImagesPickerVC() override;

    void initwithPhotosLibarayWithNum(int num);
    void setParentVC(TakePictureViewController *vc);
    TakePictureViewController *parentVC() const;

    // The pictures folder: the setting "album/folder", else the user's pictures directory.
    static QString picturesFolder();

    // A photo was picked; it is held at most 640 on its longer side, and ignored once photoNums are chosen.
    void imagePickerControllerDidFinishPickingMediaWithInfo(const QImage &original);
    // Decodes a file and picks it; false (and the user told) when it cannot be decoded.
    bool pickFile(const QString &path);
    // From the keyboard: opens a folder; picks a picture, or unpicks it when it is picked.
    void toggleItem(QListWidgetItem *item);
    void removeImage(RedCrossButton *button);
    // Takes the chosen photo at `index` out of the strip.
    void removeChosen(int index);
    void chooseAndMakePhoto();
    // Empties the strip and the chosen photos.
    void reChoosePhotosButton();

    // The picture unscaled in the centre of a clear picture of `size`; parts outside are cut off.
    static QImage cropImageCenterInSize(const QImage &image, const QSize &size);
    // The largest centred square of the picture.
    static QImage getSquareImageFrom(const QImage &image);

    void openFolder(const QString &path);
    // The nearest existing folder above `path`.
    static QString folderAbove(const QString &path);
    QString currentFolder() const { return m_folder; }

    const QList<QImage> &choosedPhotos() const { return m_choosedPhotos; }
    QList<ImageButtonView *> thumbnails() const { return m_thumbs; }
    int photoNums() const { return m_photoNums; }
    QLabel *countLable() const { return m_countLable; }
    QListWidget *grid() const { return m_grid; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    QAbstractButton *backButton() const { return m_backBtn; }
    QScrollArea *bottomViewForGallay() const { return m_strip; }
    QWidget *bottomView() const { return m_bottomView; }
    QAbstractButton *nextButton() const { return m_nextBtn; }
    // Thumbnails of the folder shown that have arrived from the loading thread.
    int loadedThumbnailCount() const { return m_loadedThumbs; }

signals:
    void thumbnailsLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pick(const QImage &original, const QString &path);
    // Marks the grid's pictures that are among the chosen photos.
    void refreshPickedMarks();
    void addImagesForBottomView();
    void resetFrameOfBottomView();
    void updateCountLabel();
    void setStripContentWidth();
    void stopThumbnailLoading(bool wait);
    void onItemActivated(QListWidgetItem *item);

    QScrollArea *m_strip = nullptr;
    QWidget *m_stripContent = nullptr;
    QList<QImage> m_choosedPhotos;
    QList<QString> m_choosedPaths; // the file of each chosen photo, empty when it came as a picture
    QWidget *m_toolBar = nullptr;
    QLabel *m_countLable = nullptr;
    int m_photoNums = 20;
    QPointer<TakePictureViewController> m_parentVC;
    QWidget *m_bottomView = nullptr;

    QList<ImageButtonView *> m_thumbs;
    platform::ImageButton *m_nextBtn = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    platform::ImageButton *m_backBtn = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QListWidget *m_grid = nullptr;
    QString m_root;
    QString m_folder;
    int m_firstImageRow = 0;
    int m_generation = 0;
    int m_loadedThumbs = 0;
    int m_expectedThumbs = 0;
    platform::BackgroundTask m_loader{this};
};
