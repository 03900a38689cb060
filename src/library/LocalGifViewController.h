#pragma once
#include "library/ThemeItemTVC.h"
#include "platform/core/BackgroundTask.h"

#include <QStringList>

namespace platform {
class ImageButton;
}

// The grid of the GIFs saved in Documents: tap to preview, hold or Edit to delete.
class LocalGifViewController : public ThemeItemTVC {
    Q_OBJECT
public:
    explicit LocalGifViewController(QWidget *parent = nullptr);
    ~LocalGifViewController() override;

    // Full paths of the regular files in `folder` whose extension is exactly "gif", by name.
    static QStringList listGifFiles(const QString &folder);
    // Regular ".gif" files in `folder` whose names are not valid UTF-8: they cannot be listed, so the user
    // is told about them instead.
    static int countUnreadableNames(const QString &folder);

    QStringList gifFilesPath() const { return m_gifFilesPath; }
    QAbstractButton *mEditBtn() const;
    // 1 while the button reads "Edit", 0 while it reads "Done".
    int editButtonTag() const { return m_editTag; }
    QAbstractButton *backButton() const;

    void updateItems();
    void editingButtonPressed();
    void dismiss();

    void goPreviewAction(const QString &path) override;
    bool removeGifItem(const QString &path) override;
    void toggleState() override;

private:
    QStringList m_gifFilesPath;
    platform::ImageButton *m_editBtn = nullptr;
    platform::ImageButton *m_backBtn = nullptr;
    int m_editTag = 1;
    platform::BackgroundTask m_iconLoader{this};
};
