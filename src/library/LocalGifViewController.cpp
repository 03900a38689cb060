/*
 * Lists the regular GIF files in the Documents folder as grid items, warns if some file names
 * cannot be read as text, and fills in their icons from a background task. The path list
 * m_gifFilesPath is the shared state. listGifFiles fills it at construction, updateItems builds
 * items from it, goPreviewAction hands it to the preview, and removeGifItem drops paths whose file
 * is gone. m_editTag and the Edit button's title change together.
 */
#include "library/LocalGifViewController.h"

#include "library/LocalPreviewViewController.h"
#include "library/ThemeItem.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenParts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using platform::L;

LocalGifViewController::LocalGifViewController(QWidget *parent) : ThemeItemTVC(parent)
{
    m_gifFilesPath = listGifFiles(platform::Paths::documents());
    // The scan reads raw names through POSIX calls because QDir returns names already turned into
    // text; any count above zero shows a single alert.
    if (countUnreadableNames(platform::Paths::documents()) > 0)
        platform::Alert::show(
            QString(),
            L("A GIF in the Documents folder has a name that is not valid text, so it cannot "
              "be shown here. Rename it with the file manager."),
            {L("OK")}, 0);
    updateItems();
    cellHeight = 105;
    setEmptyNote(L("There are no saved GIFs yet. The GIFs you make are kept here."));
    layoutItems();

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.1710f, 0.1710f, 0.1710f));
    setPalette(pal);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Screen, L("Local GIF"), this);
    m_backBtn = bar->setLeftButton(L("Back"), QRect(0, 0, 134, 76), QStringLiteral("cam_button_1_1.png"),
                                   QStringLiteral("cam_button_1_2.png"));
    m_backBtn->setObjectName(QStringLiteral("backButton"));
    connect(m_backBtn, &QAbstractButton::clicked, this, &LocalGifViewController::dismiss);
    setEscapeButton(m_backBtn);

    m_editBtn = bar->setRightButton(L("Edit"), QRect(653, 0, 95, 76), QStringLiteral("gif_btn_76.png"));
    m_editBtn->setObjectName(QStringLiteral("editButton"));
    platform::setBarButtonTitle(m_editBtn, L("Edit"), 18);
    // Starts at 1, matching the Edit title set above.
    m_editTag = 1;
    connect(m_editBtn, &QAbstractButton::clicked, this, &LocalGifViewController::editingButtonPressed);
}

LocalGifViewController::~LocalGifViewController() = default;

QStringList LocalGifViewController::listGifFiles(const QString &folder)
{
    QStringList out;
    // Regular files only: a folder or a link named "x.gif" is neither shown nor ever deleted.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    // QDir::Hidden keeps dot-prefixed names, and the list is sorted by name. The suffix match is
    // case-sensitive, so "a.GIF" is left out, and an empty base name excludes a file called just
    // ".gif".
    for (const QFileInfo &fi : entries)
        if (fi.suffix() == QLatin1String("gif") && !fi.completeBaseName().isEmpty())
            out << fi.absoluteFilePath();
    return out;
}

int LocalGifViewController::countUnreadableNames(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // A name of four bytes or fewer is at most ".gif" itself, which is left out just as
        // listGifFiles leaves it out.
        if (name.size() <= 4 || !name.endsWith(".gif"))
            continue;
        // A name that does not survive the trip through text could not be opened or deleted by its text.
        if (QFile::encodeName(QFile::decodeName(name)) == name)
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW and S_ISREG count only regular files, as the listing does; a failed
        // stat counts nothing.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ++count;
    }
    ::closedir(dir);
    return count;
}

QAbstractButton *LocalGifViewController::mEditBtn() const
{
    return m_editBtn;
}
QAbstractButton *LocalGifViewController::backButton() const
{
    return m_backBtn;
}

void LocalGifViewController::updateItems()
{
    QList<ThemeItem *> items;
    // Weak pointers let the worker skip items deleted before their icon arrives; waiting is
    // indexed in step with paths.
    QList<QPointer<ThemeItem>> waiting;
    for (const QString &path : std::as_const(m_gifFilesPath)) {
        auto *item = new ThemeItem;
        item->setFilePath(path);
        items << item;
        waiting << item;
    }
    setItems(items);
    // Icons are decoded off the main thread, so a folder of large GIFs opens at once with placeholders.
    const QStringList paths = m_gifFilesPath;
    // The lambda holds its own copy of the paths, so later changes to the member do not reach the
    // worker.
    m_iconLoader.start([paths, waiting](const platform::BackgroundTask &task) {
        // Cancellation is checked between files; a decode already under way runs to its end.
        for (int i = 0; i < paths.size() && !task.isCancelled(); ++i) {
            const QImage icon = ThemeItem::iconFor(paths.at(i));
            const QPointer<ThemeItem> item = waiting.at(i);
            task.post([item, icon] {
                if (item)
                    item->setIcon(icon);
            });
        }
    });
}

void LocalGifViewController::goPreviewAction(const QString &path)
{
    platform::NavigationController *nav = navigationController();
    const int index = int(m_gifFilesPath.indexOf(path));
    // Nothing happens for an unlisted path, without a navigation controller, or once another
    // screen is on top, so a second tap during the push opens nothing more.
    if (!nav || index < 0 || nav->topViewController() != this)
        return;
    auto *preview = new LocalPreviewViewController;
    preview->initWithRequestUrl(path);
    nav->pushViewController(preview, true);
    // These bytes equal those already shown by initWithRequestUrl unless the file changed, and the
    // preview then skips decoding them again.
    preview->setGifData(LocalPreviewViewController::readGifFile(path));
    preview->setGifFilesPath(m_gifFilesPath);
    preview->setNowIndex(index);
}

bool LocalGifViewController::removeGifItem(const QString &path)
{
    const QFileInfo fi(path);
    // Only a regular file that is not a link is removed.
    if (fi.isFile() && !fi.isSymLink())
        QFile::remove(path);
    // Success is judged by the path being gone. A path already missing counts as removed and
    // leaves the list, while a folder or link of that name returns false and stays.
    if (QFileInfo::exists(path))
        return false;
    m_gifFilesPath.removeAll(path);
    return true;
}

void LocalGifViewController::toggleState()
{
    // Switches to Done without calling beginEditing, unlike editingButtonPressed.
    m_editBtn->setText(L("Done"));
    m_editBtn->setAccessibleName(L("Done"));
    m_editTag = 0;
}

void LocalGifViewController::editingButtonPressed()
{
    if (m_editTag == 1) {
        m_editBtn->setText(L("Done"));
        m_editBtn->setAccessibleName(L("Done"));
        m_editTag = 0;
        // editing() is checked, so the title and tag follow even when editing was started or ended
        // elsewhere.
        if (!editing())
            beginEditing();
    } else {
        m_editBtn->setText(L("Edit"));
        m_editBtn->setAccessibleName(L("Edit"));
        m_editTag = 1;
        if (editing())
            endEditing();
    }
}

void LocalGifViewController::dismiss()
{
    if (platform::NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}
