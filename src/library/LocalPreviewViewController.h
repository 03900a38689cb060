#pragma once
#include "platform/ui/ViewController.h"

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>

class QAbstractButton;
class QBuffer;
class QMovie;
namespace platform {
class ImageButton;
}

// One saved GIF, animated at 544 x 544, with its size, steps to the previous and next saved GIF, and Share.
class LocalPreviewViewController : public platform::ViewController {
    Q_OBJECT
public:
    static constexpr QRect kGifFrame{112, 136, 544, 544};
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    explicit LocalPreviewViewController(QWidget *parent = nullptr);
    ~LocalPreviewViewController() override;

    void initWithRequestUrl(const QString &path);

    QByteArray gifData() const { return m_gifData; }
    void setGifData(const QByteArray &data);
    QStringList gifFilesPath() const { return m_gifFilesPath; }
    void setGifFilesPath(const QStringList &paths);
    int nowIndex() const { return m_nowIndex; }
    void setNowIndex(int index);

    void backBtnAction();
    void doneBtnAction();
    void checkPrevious();
    void checkNext();
    void backHome();

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The whole file, or nothing when it cannot be read or is beyond kMaxFileBytes.
    static QByteArray readGifFile(const QString &path);
    // Bytes that decode as a GIF within the size limit.
    static bool isShareableGif(const QByteArray &data);
    // How many times isShareableGif() has decoded a GIF in this process: each shown file once.
    static int shareableChecks();

    QAbstractButton *previousBtn() const;
    QAbstractButton *nextBtn() const;
    QAbstractButton *shareButton() const;
    QAbstractButton *backButton() const;
    QLabel *sizeLabel() const { return m_sizeLabel; }
    QMovie *movie() const { return m_movie; }
    bool isShowingGif() const;

private:
    void show(const QByteArray &bytes);
    void step(int delta);
    void updateButtons();
    void updateSizeLabel();

    QByteArray m_gifData;
    QByteArray m_shownBytes;
    bool m_shownShareable = false;
    QStringList m_gifFilesPath;
    int m_nowIndex = 0;
    QString m_loadingPath;

    QWidget *m_stage = nullptr;
    QLabel *m_gifLabel = nullptr;
    QLabel *m_notice = nullptr;
    QBuffer *m_buffer = nullptr;
    QMovie *m_movie = nullptr;
    platform::ImageButton *m_previousBtn = nullptr;
    platform::ImageButton *m_nextBtn = nullptr;
    platform::ImageButton *m_shareBtn = nullptr;
    platform::ImageButton *m_backBtn = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QPointer<QVariantAnimation> m_transition;
    QPointer<QLabel> m_outgoing;
};
