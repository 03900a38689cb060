/*
 * Lets the user browse folders, starting at the pictures folder, pick up to a set number of
 * photos, and hand them to the effect chooser. openFolder lists subfolders first and pictures
 * after them. Pictures start with a placeholder tile, and a background task fills in their
 * thumbnails; a generation counter drops results that arrive after another folder was opened. Each
 * pick appends to three index-aligned lists: the photos, their paths and the strip's thumbnail
 * views. Every removal takes the same index from all three, then renumbers and re-lays out the
 * strip. The grid's picked marks are recomputed from the path list after every change.
 */
#include "capture/ImagesPickerVC.h"

#include "app/AlbumImageReader.h"
#include "capture/TakePictureViewController.h"
#include "effects/ChooseLomoViewController.h"
#include "effects/ImageHelper.h"
#include "platform/store/Bundle.h"
#include "platform/store/Config.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SideStrip.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <sys/stat.h>

using platform::L;

namespace {
// The tile side; with a 77-pixel grid cell this leaves 4 pixels between tiles.
constexpr int kThumb = 73;
constexpr int kGridHeight = 378;
constexpr int kPageTop = ImagesPickerVC::kHeaderHeight;
const QColor kPanel(42, 47, 54);
const QColor kBackground(30, 34, 39);
const QColor kText(232, 236, 239);
const QColor kTextDim(154, 164, 174);

QStringList pictureNameFilters()
{
    // Built once. An extension is listed only if Qt's image reader reports its format, so for
    // example "*.heic" appears only when a reader for it is installed.
    static const QStringList filters = [] {
        QStringList out;
        const QList<QByteArray> supported = QImageReader::supportedImageFormats();
        for (const char *ext : {"jpg", "jpeg", "png", "gif", "bmp", "webp", "tif", "tiff", "heic", "heif"})
            if (supported.contains(QByteArray(ext)))
                out << QStringLiteral("*.") + QLatin1String(ext);
        return out;
    }();
    return filters;
}

QPixmap folderTile(const QString &name)
{
    QPixmap pm(kThumb, kThumb);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPanel);
    p.drawRoundedRect(QRectF(0.5, 0.5, kThumb - 1, kThumb - 1), 6, 6);
    // A folder glyph: tab and body in the amber accent.
    p.setBrush(QColor(196, 122, 30));
    p.drawRoundedRect(QRectF(19, 14, 16, 8), 2, 2);
    p.setBrush(QColor(242, 163, 58));
    p.drawRoundedRect(QRectF(19, 18, 37, 26), 3, 3);
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kText);
    // The name is elided in the middle to fit 65 pixels, the tile width less 8.
    const QString elided = QFontMetrics(f).elidedText(name, Qt::ElideMiddle, kThumb - 8);
    p.drawText(QRect(4, 50, kThumb - 8, 18), Qt::AlignCenter, elided);
    return pm;
}

QPixmap placeholderTile()
{
    QPixmap pm(kThumb, kThumb);
    pm.fill(kPanel);
    return pm;
}

// Draws a picture as the view does, with a mark on a picked one and the keyboard's ring on the current one.
class AlbumCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class draws the tile without a check box or focus frame, because
        // initStyleOption below removes both.
        QStyledItemDelegate::paint(p, option, index);
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QWidget *view = o.widget;
        const QStyle *style = view ? view->style() : QApplication::style();
        // The decoration rectangle comes from the same adjusted options the base class used, so
        // the badge and ring line up with the drawn icon.
        const QRect picture = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &o, view);
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            // An 18-pixel circle inset 3 pixels from the tile's right edge and 4 from its top.
            const QRectF badge(picture.right() - 21, picture.top() + 4, 18, 18);
            p->setPen(QPen(Qt::white, 1.5));
            p->setBrush(QColor(242, 163, 58));
            p->drawEllipse(badge);
            p->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = badge.center();
            p->drawPolyline(
                QList<QPointF>{c + QPointF(-4.5, 0.5), c + QPointF(-1.5, 3.5), c + QPointF(4.5, -3.5)});
            p->restore();
        }
        // The ring is drawn only on the view's current cell and only while keyboard navigation
        // shows rings on that view.
        const auto *itemView = qobject_cast<const QAbstractItemView *>(view);
        if (itemView && itemView->currentIndex() == index && platform::KeyboardNavigation::ringShownOn(view))
            platform::KeyboardNavigation::drawRing(*p, QRectF(picture.adjusted(-2, -2, 2, 2)));
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Picked is drawn as a mark, the focus as the keyboard's ring.
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
        option->state &= ~QStyle::State_HasFocus;
    }
};
} // namespace

ImageButtonView::ImageButtonView(const QRect &frame, const QImage &image, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    // The thumbnail is filled to 40 x 40 once; paintEvent frames it with a 1-pixel light border.
    m_thumb = ImageHelper::imageFillSize(image, QSize(40, 40));
}

void ImageButtonView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(9, 9, 42, 42), QColor(232, 236, 239));
    p.drawImage(QRect(10, 10, 40, 40), m_thumb);
}

ImagesPickerVC::ImagesPickerVC(QWidget *parent) : platform::ViewController(parent)
{
    setFixedSize(320, kPageTop + 480);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);

    m_header = new QWidget(this);
    m_header->setGeometry(0, 0, 320, kHeaderHeight);
    m_header->setAutoFillBackground(true);
    QPalette hp = m_header->palette();
    hp.setColor(QPalette::Window, kPanel);
    m_header->setPalette(hp);
    m_title = new QLabel(m_header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setGeometry(70, 0, 180, kHeaderHeight);
    m_title->setAlignment(Qt::AlignCenter);
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPixelSize(15);
    m_title->setFont(tf);
    m_title->setStyleSheet(QStringLiteral("color: rgb(232,236,239);"));
    m_backBtn = new platform::ImageButton(L("Back"), m_header);
    m_backBtn->setGeometry(4, 4, 64, kHeaderHeight - 8);
    QFont bf;
    bf.setPixelSize(13);
    bf.setBold(true);
    m_backBtn->setFont(bf);
    m_backBtn->setTitleColor(QColor(242, 163, 58));
    m_backBtn->setText(QStringLiteral("\u2039 ") + L("Back"));
    // Back always goes to the nearest existing folder above the one shown, which may lie above the
    // pictures folder.
    connect(m_backBtn, &QAbstractButton::clicked, this, [this] { openFolder(folderAbove(m_folder)); });

    m_grid = new QListWidget(this);
    m_grid->setGeometry(0, kPageTop, 320, kGridHeight);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setIconSize(QSize(kThumb, kThumb));
    m_grid->setGridSize(QSize(77, 77));
    m_grid->setUniformItemSizes(true);
    // NoSelection leaves the check state as the only visible pick state; the current cell is shown
    // by the delegate's ring.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setStyleSheet(QStringLiteral(
        "QListWidget { background: rgb(30,34,39); border: none; padding: 2px 0 0 2px; }"
        "QScrollBar:vertical { width: 4px; background: transparent; }"
        "QScrollBar::handle:vertical { background: rgb(78,86,97); border-radius: 2px; min-height: 20px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    m_grid->setItemDelegate(new AlbumCellDelegate(m_grid));
    connect(m_grid, &QListWidget::itemClicked, this, &ImagesPickerVC::onItemActivated);
    m_grid->setAccessibleName(L("Photos"));
    // Enter and Space on the grid are handled in eventFilter.
    m_grid->installEventFilter(this);

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setGeometry(20, kPageTop + 130, 280, 120);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setStyleSheet(QStringLiteral("color: rgb(154,164,174);"));
    m_emptyLabel->hide();

    // The strip and the bar under the grid.
    m_bottomView = new QWidget(this);
    m_bottomView->setGeometry(0, kPageTop + 376, 320, 104);

    m_strip = new platform::SideStrip(m_bottomView);
    m_strip->setGeometry(0, 0, 320, 64);
    // Not resizable: setStripContentWidth sizes the content to the number of picks so the strip
    // can scroll sideways.
    m_strip->setWidgetResizable(false);
    QPalette sp = m_strip->viewport()->palette();
    sp.setBrush(QPalette::Window, QBrush(platform::Bundle::pixmap(QStringLiteral("Comebine_bg2.png"))));
    m_strip->viewport()->setPalette(sp);
    m_strip->viewport()->setAutoFillBackground(true);
    m_stripContent = new QWidget;
    m_stripContent->resize(320, 64);
    m_strip->setWidget(m_stripContent);
    m_stripContent->setAutoFillBackground(false);

    m_toolBar = new QWidget(m_bottomView);
    m_toolBar->setGeometry(0, 64, 320, 40);
    m_toolBar->setAutoFillBackground(true);
    QPalette bp = m_toolBar->palette();
    bp.setBrush(QPalette::Window, QBrush(platform::Bundle::pixmap(QStringLiteral("Comebine_bg1.png"))));
    m_toolBar->setPalette(bp);

    m_nextBtn = new platform::ImageButton(L("Next"), m_toolBar);
    m_nextBtn->setObjectName(QStringLiteral("nextButton"));
    m_nextBtn->setGeometry(250, 6, 57, 33);
    m_nextBtn->setImageNamed(QStringLiteral("Comebine_next.png"));
    QFont nf;
    nf.setBold(true);
    nf.setPixelSize(12);
    m_nextBtn->setFont(nf);
    m_nextBtn->setTitleShadow(QColor(0, 0, 0, 90), QPoint(0, -1));
    m_nextBtn->setText(L("Next"));
    connect(m_nextBtn, &QAbstractButton::clicked, this, &ImagesPickerVC::chooseAndMakePhoto);

    m_countLable = new QLabel(m_toolBar);
    m_countLable->setTextFormat(Qt::PlainText);
    m_countLable->setGeometry(10, 10, 200, 20);
    QFont cf;
    cf.setBold(true);
    cf.setPixelSize(16);
    m_countLable->setFont(cf);
    m_countLable->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_countLable->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The label is filled before the count is set by initwithPhotosLibarayWithNum, which refreshes
    // it again.
    updateCountLabel();
    // m_root must be set before openFolder, which compares against it to choose the title and the
    // back button.
    m_root = QDir(picturesFolder()).absolutePath();
    openFolder(m_root);
}

ImagesPickerVC::~ImagesPickerVC()
{
    // Waits for the loader, whose work captures this, to end before the members it touches are
    // destroyed.
    stopThumbnailLoading(true);
}

void ImagesPickerVC::initwithPhotosLibarayWithNum(int num)
{
    // A negative count becomes 0; with 0 every pick is refused in pick().
    m_photoNums = std::max(0, num);
    m_choosedPhotos.reserve(m_photoNums);
    updateCountLabel();
}

void ImagesPickerVC::setParentVC(TakePictureViewController *vc)
{
    m_parentVC = vc;
}
TakePictureViewController *ImagesPickerVC::parentVC() const
{
    return m_parentVC.data();
}

QString ImagesPickerVC::picturesFolder()
{
    return platform::Paths::pictures();
}

QString ImagesPickerVC::folderAbove(const QString &path)
{
    // Climbs until a folder exists or root is reached. For /a/b/c with /a/b deleted, /a/b fails
    // the check and /a is returned.
    QString up = QFileInfo(path).absolutePath();
    while (!QDir(up).exists() && up != QDir::rootPath())
        up = QFileInfo(up).absolutePath();
    return up;
}

void ImagesPickerVC::openFolder(const QString &path)
{
    // The previous load is only cancelled here, not awaited; its late results are dropped by the
    // generation check.
    stopThumbnailLoading(false);
    m_folder = QDir(path).absolutePath();
    m_grid->clear();
    m_loadedThumbs = 0;

    const QDir dir(m_folder);
    QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                              QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    // stat follows links, so a broken link or a link to a non-folder is dropped from the folder
    // list.
    folders.removeIf([](const QFileInfo &fi) {
        struct stat st {};
        return ::stat(QFile::encodeName(fi.filePath()).constData(), &st) != 0 || !S_ISDIR(st.st_mode);
    });
    QFileInfoList pictures = dir.entryInfoList(pictureNameFilters(), QDir::Files,
                                               QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    // A link to a FIFO, device or socket is listed as a file; never show (or open) one.
    pictures.removeIf([](const QFileInfo &fi) { return !AlbumImageReader::isRegularFile(fi.filePath()); });
    for (const QFileInfo &fi : folders) {
        auto *item = new QListWidgetItem(QIcon(folderTile(fi.fileName())), QString(), m_grid);
        item->setData(Qt::UserRole, fi.absoluteFilePath());
        item->setData(Qt::UserRole + 1, true);
        item->setToolTip(Qt::convertFromPlainText(fi.fileName())); // a file name is never markup
        item->setData(Qt::AccessibleTextRole, L("Folder %1").arg(fi.fileName()));
    }
    // Folders fill rows 0 to count-1, so picture i sits at row m_firstImageRow + i. With 3
    // folders, picture 2 is row 5.
    m_firstImageRow = m_grid->count();
    const QIcon placeholder(placeholderTile());
    QStringList paths;
    for (const QFileInfo &fi : pictures) {
        auto *item = new QListWidgetItem(placeholder, QString(), m_grid);
        item->setData(Qt::UserRole, fi.absoluteFilePath());
        item->setData(Qt::UserRole + 1, false);
        item->setData(Qt::AccessibleTextRole, fi.fileName());
        paths << fi.absoluteFilePath();
    }
    m_expectedThumbs = paths.size();
    refreshPickedMarks();
    // NoUpdate makes the first cell current for the keyboard without selecting it.
    if (m_grid->count() > 0)
        m_grid->setCurrentRow(0, QItemSelectionModel::NoUpdate);

    const bool atRoot = m_folder == m_root;
    const bool empty = m_grid->count() == 0;
    // From an empty or missing pictures folder the user can still go up and choose another one.
    m_backBtn->setVisible((!atRoot || empty) && m_folder != QDir::rootPath());
    m_title->setText(atRoot ? L("Photos") : dir.dirName());
    const QString shown = QDir::toNativeSeparators(m_folder);
    m_emptyLabel->setText(dir.exists() ? L("No pictures in %1").arg(shown)
                                       : L("There is no pictures folder at %1").arg(shown));
    m_emptyLabel->setVisible(empty);

    // With no pictures there is nothing to wait for, so the signal is sent at once.
    if (paths.isEmpty()) {
        emit thumbnailsLoaded();
        return;
    }
    // Each load gets a new generation; a result posted by an older load sees a different
    // m_generation and is ignored.
    const int generation = ++m_generation;
    m_loader.start(
        [this, paths, generation](const platform::BackgroundTask &task) {
            // Cancellation is checked before each read, so a cancelled load stops after the
            // picture it is reading.
            for (int i = 0; i < paths.size(); ++i) {
                if (task.isCancelled())
                    return;
                const QImage thumb = AlbumImageReader::readSquare(paths.at(i), kThumb);
                task.post([this, i, thumb, generation] {
                    if (generation != m_generation)
                        return;
                    // A missing row is skipped but still counted below.
                    if (QListWidgetItem *item = m_grid->item(m_firstImageRow + i)) {
                        if (!thumb.isNull())
                            item->setIcon(QIcon(QPixmap::fromImage(thumb)));
                        else
                            item->setToolTip(L("This picture cannot be opened."));
                    }
                    // Failed reads count too, so thumbnailsLoaded is sent once per load, after all
                    // m_expectedThumbs results have arrived.
                    if (++m_loadedThumbs == m_expectedThumbs)
                        emit thumbnailsLoaded();
                });
            }
        },
        QThread::LowPriority);
}

void ImagesPickerVC::stopThumbnailLoading(bool wait)
{
    m_loader.cancel();
    if (wait)
        m_loader.wait();
}

bool ImagesPickerVC::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Space opens the current folder, or picks the current picture and unpicks it again.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift is allowed; Control, Alt or Meta let the key through to the list.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            // The key is consumed so the list does not also act on it.
            toggleItem(m_grid->currentItem());
            return true;
        }
    }
    return platform::ViewController::eventFilter(watched, event);
}

void ImagesPickerVC::toggleItem(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    if (item->data(Qt::UserRole + 1).toBool()) {
        openFolder(path);
        return;
    }
    // The keyboard unpicks the latest pick of this file. A click always picks, so the same file
    // can be picked twice.
    const qsizetype picked = m_choosedPaths.lastIndexOf(path);
    if (picked >= 0)
        removeChosen(int(picked));
    else
        pickFile(path);
}

void ImagesPickerVC::onItemActivated(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    if (item->data(Qt::UserRole + 1).toBool())
        openFolder(path);
    else
        pickFile(path);
}

bool ImagesPickerVC::pickFile(const QString &path)
{
    // The file is read no larger than kHeldSide; a file that cannot be read gets an alert and is
    // not picked.
    const QImage photo = AlbumImageReader::read(path, kHeldSide);
    if (photo.isNull()) {
        platform::Alert::show(QString(), L("This picture cannot be opened."), {L("OK")}, 0);
        return false;
    }
    pick(photo, path);
    return true;
}

void ImagesPickerVC::imagePickerControllerDidFinishPickingMediaWithInfo(const QImage &original)
{
    // Photos without a file carry an empty path, which matches no grid cell, so they never show a
    // mark.
    pick(original, {});
}

void ImagesPickerVC::pick(const QImage &original, const QString &path)
{
    if (original.isNull())
        return;
    QImage photo = original;
    // The photo is shrunk only when heldSize differs from its own size.
    const QSize held = AlbumImageReader::heldSize(original.size(), kHeldSide);
    if (held != original.size())
        photo = ImageHelper::imageFitInSize(original, held);
    // Once the limit is reached, further picks are dropped without any message.
    if (m_choosedPhotos.size() >= m_photoNums)
        return;
    m_choosedPhotos.append(photo);
    m_choosedPaths.append(path);
    addImagesForBottomView();
    refreshPickedMarks();
}

void ImagesPickerVC::refreshPickedMarks()
{
    // Only picture rows carry a check state; folder rows are never touched.
    for (int row = m_firstImageRow; row < m_grid->count(); ++row) {
        QListWidgetItem *item = m_grid->item(row);
        const Qt::CheckState state =
            m_choosedPaths.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked;
        const QVariant was = item->data(Qt::CheckStateRole);
        // Unchanged cells are skipped, so nothing is announced twice.
        if (was.isValid() && was.toInt() == state)
            continue;
        item->setData(Qt::CheckStateRole, state);
        // A cell's first state is set silently; only a real change, with accessibility active,
        // sends a state change for both checked and selected.
        if (!was.isValid() || !QAccessible::isActive())
            continue;
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(m_grid);
        if (QAccessibleInterface *cell = grid ? grid->child(row) : nullptr) {
            QAccessible::State changed;
            changed.checked = true;
            changed.selected = true;
            QAccessibleStateChangeEvent event(cell, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ImagesPickerVC::addImagesForBottomView()
{
    // The newest pick is always last. The third pick has i = 2 and goes at x = 60*2 + 5 = 125.
    const int i = int(m_choosedPhotos.size()) - 1;
    auto *view = new ImageButtonView(QRect(60 * i + 5, 4, 60, 60), m_choosedPhotos.at(i), m_stripContent);
    view->setNum(i);
    view->setAccessibleName(L("Picture %1").arg(i + 1));
    auto *cross = new RedCrossButton(L("Remove picture %1").arg(i + 1), view);
    cross->setGeometry(40, 4, 19, 19);
    cross->setImageNamed(QStringLiteral("combine_delete.png"));
    cross->setMyCount(i);
    // The cross finds its index through its parent view's num(), which resetFrameOfBottomView
    // keeps current.
    connect(cross, &QAbstractButton::clicked, this, [this, cross] { removeImage(cross); });
    view->show();
    m_thumbs.append(view);
    updateCountLabel();
    // The content is widened before the scroll bar's maximum is read, so the target includes the
    // new tile.
    setStripContentWidth();

    QScrollBar *bar = m_strip->horizontalScrollBar();
    const int target = bar->maximum();
    const int ms = platform::Animation::duration(300);
    // A duration of 0 jumps to the end rather than animating.
    if (ms == 0) {
        bar->setValue(target);
    } else {
        auto *anim = new QPropertyAnimation(bar, "value", this);
        anim->setDuration(ms);
        anim->setEndValue(target);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ImagesPickerVC::removeImage(RedCrossButton *button)
{
    // A cross whose view was already removed from m_thumbs does nothing.
    auto *view = button ? qobject_cast<ImageButtonView *>(button->parentWidget()) : nullptr;
    if (view && m_thumbs.contains(view))
        removeChosen(view->num());
}

void ImagesPickerVC::removeChosen(int index)
{
    if (index < 0 || index >= m_thumbs.size())
        return;
    // The same index is taken from all three lists to keep them aligned.
    ImageButtonView *view = m_thumbs.takeAt(index);
    m_choosedPhotos.removeAt(index);
    m_choosedPaths.removeAt(index);
    view->hide();
    view->deleteLater(); // the cross inside it may still be in its click handler
    updateCountLabel();
    resetFrameOfBottomView();
    refreshPickedMarks();
}

void ImagesPickerVC::reChoosePhotosButton()
{
    // Everything picked is dropped; deleteLater lets any cross still handling its click finish
    // first.
    for (ImageButtonView *v : std::as_const(m_thumbs)) {
        v->hide();
        v->deleteLater();
    }
    m_thumbs.clear();
    m_choosedPhotos.clear();
    m_choosedPaths.clear();
    updateCountLabel();
    setStripContentWidth();
    refreshPickedMarks();
}

QImage ImagesPickerVC::cropImageCenterInSize(const QImage &image, const QSize &size)
{
    return ImageHelper::imageCenterInSize(image, size);
}

QImage ImagesPickerVC::getSquareImageFrom(const QImage &image)
{
    // A 400 x 300 image gives side 300, taken from x = 50, y = 0.
    const int side = std::min(image.width(), image.height());
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

void ImagesPickerVC::resetFrameOfBottomView()
{
    const int ms = platform::Animation::duration(400);
    auto *group = ms > 0 ? new QParallelAnimationGroup(this) : nullptr;
    // Views are renumbered and renamed in order, so num() again equals each view's index after a
    // removal.
    for (int n = 0; n < m_thumbs.size(); ++n) {
        ImageButtonView *v = m_thumbs.at(n);
        v->setNum(n);
        v->setAccessibleName(L("Picture %1").arg(n + 1));
        if (auto *cross = v->findChild<RedCrossButton *>())
            cross->setAccessibleName(L("Remove picture %1").arg(n + 1));
        // Slot n sits at x = 60*n + 5, the same layout addImagesForBottomView uses.
        const QPoint target(60 * n + 5, 4);
        // Only views that actually moved are animated. Without animation, or already in place, a
        // view is moved directly.
        if (group && v->pos() != target) {
            auto *anim = new QPropertyAnimation(v, "pos", group);
            anim->setDuration(ms);
            anim->setEndValue(target);
            group->addAnimation(anim);
        } else {
            v->move(target);
        }
    }
    if (group)
        group->start(QAbstractAnimation::DeleteWhenStopped);
    setStripContentWidth();
}

void ImagesPickerVC::setStripContentWidth()
{
    m_stripContent->resize(60 * int(m_choosedPhotos.size()) + 10, m_strip->height());
}

void ImagesPickerVC::updateCountLabel()
{
    // The translation carries %d, so it is replaced directly rather than with arg(). With 5
    // allowed and 2 picked it shows 3.
    m_countLable->setText(
        L("Can also select %d")
            .replace(QStringLiteral("%d"), QString::number(m_photoNums - int(m_choosedPhotos.size()))));
}

void ImagesPickerVC::chooseAndMakePhoto()
{
    // At least two photos are required; with fewer the user is told and nothing is pushed.
    if (m_choosedPhotos.size() <= 1) {
        platform::Alert::show(QString(), L("Select at least two"), {L("OK")}, 0);
        return;
    }
    TakePictureViewController *parent = m_parentVC.data();
    platform::NavigationController *nav = parent ? parent->navigationController() : nullptr;
    if (!nav)
        return;
    auto *chooser = new ChooseLomoViewController;
    // Each pick goes to the chooser as a 240 x 240 filled copy, in pick order.
    for (const QImage &photo : std::as_const(m_choosedPhotos))
        chooser->capturedImages.append(ImageHelper::imageFillSize(photo, QSize(240, 240)));
    // The chooser comes first, so the popover gives the keyboard to it rather than to the screen it leaves.
    // Closing the popover may delete this picker: use only locals from here on.
    nav->pushViewController(chooser, true);
    parent->dismissPopover();
}
