#include "library/LocalGifViewController.h"

#include "library/LocalPreviewViewController.h"
#include "library/ThemeItem.h"
#include "platform/Bundle.h"
#include "platform/EmbossLabel.h"
#include "platform/ImageButton.h"
#include "platform/Localized.h"
#include "platform/NavigationController.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

using platform::L;

LocalGifViewController::LocalGifViewController(QWidget *parent) : ThemeItemTVC(parent)
{
    m_gifFilesPath = listGifFiles(platform::Paths::documents());
    updateItems();
    cellHeight = 105;
    layoutItems();

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.1710f, 0.1710f, 0.1710f));
    setPalette(pal);

    auto *bar = new QWidget(this);
    bar->setGeometry(0, 0, 768, 76);
    auto *barPicture = new QLabel(bar);
    const QPixmap barPm = platform::Bundle::pixmap(QStringLiteral("toolbar_76.png"));
    barPicture->setPixmap(barPm);
    barPicture->setGeometry(QRect(QPoint(0, 0), barPm.isNull() ? QSize(768, 76) : barPm.size()));
    platform::EmbossLabel::title(bar, QRect(304, 0, 160, 76), L("Local GIF"), 24);

    m_backBtn = new platform::ImageButton(bar);
    m_backBtn->setObjectName(QStringLiteral("backButton"));
    m_backBtn->setGeometry(0, 0, 134, 76);
    m_backBtn->setImageNamed(QStringLiteral("cam_button_1_1.png"), QStringLiteral("cam_button_1_2.png"));
    connect(m_backBtn, &QAbstractButton::clicked, this, &LocalGifViewController::dismiss);

    m_editBtn = new platform::ImageButton(bar);
    m_editBtn->setObjectName(QStringLiteral("editButton"));
    m_editBtn->setGeometry(653, 0, 95, 76);
    m_editBtn->setImageNamed(QStringLiteral("gif_btn_76.png"));
    QFont ef;
    ef.setBold(true);
    ef.setPixelSize(18);
    m_editBtn->setFont(ef);
    m_editBtn->setTitleColor(QColor::fromRgbF(0.686275f, 0.686275f, 0.686275f));
    m_editBtn->setTitleShadow(QColor::fromRgbF(0.0862745f, 0.0862745f, 0.0862745f), QPoint(0, 1));
    m_editBtn->setText(L("Edit"));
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
    for (const QFileInfo &fi : entries)
        if (fi.suffix() == QLatin1String("gif") && !fi.completeBaseName().isEmpty())
            out << fi.absoluteFilePath();
    return out;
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
    for (const QString &path : std::as_const(m_gifFilesPath)) {
        auto *item = new ThemeItem;
        item->initWithFilePath(path);
        items << item;
    }
    setItems(items);
}

void LocalGifViewController::goPreviewAction(const QString &path)
{
    platform::NavigationController *nav = navigationController();
    const int index = int(m_gifFilesPath.indexOf(path));
    if (!nav || index < 0 || nav->topViewController() != this)
        return;
    auto *preview = new LocalPreviewViewController;
    preview->initWithRequestUrl(path);
    nav->pushViewController(preview, true);
    preview->setGifData(LocalPreviewViewController::readGifFile(path));
    preview->setGifFilesPath(m_gifFilesPath);
    preview->setNowIndex(index);
}

bool LocalGifViewController::removeGifItem(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isFile() && !fi.isSymLink())
        QFile::remove(path);
    if (QFileInfo::exists(path))
        return false;
    m_gifFilesPath.removeAll(path);
    return true;
}

void LocalGifViewController::toggleState()
{
    m_editBtn->setText(L("Done"));
    m_editTag = 0;
}

void LocalGifViewController::editingButtonPressed()
{
    if (m_editTag == 1) {
        m_editBtn->setText(L("Done"));
        m_editTag = 0;
        if (!editing())
            beginEditing();
    } else {
        m_editBtn->setText(L("Edit"));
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
