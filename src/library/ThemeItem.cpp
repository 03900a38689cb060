/*
 * Draws one file's picture itself: the whole picture is turned, scaled and faded about the centre
 * of the icon's frame, so the grid can animate the item through its angle, scaleFactor and alpha
 * properties. Clicks are taken by HitArea buttons that paint nothing and are never turned. A tap
 * on the icon goes to the parent grid, which stops its hold timer and opens the file. The close
 * button is made the first time the item enters edit mode, and its clicks leave the item as
 * closeTapped.
 */
#include "library/ThemeItem.h"

#include "app/AlbumImageReader.h"
#include "library/ThemeItemTVC.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>

namespace {
// Takes the touches of a picture that the item itself draws (turned with it).
class HitArea : public QAbstractButton {
public:
    // Tab focus lets the keyboard reach each icon even though the area draws nothing of its own.
    explicit HitArea(QWidget *parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

protected:
    // Nothing is painted here; the picture below comes from ThemeItem::paintEvent, so it turns and
    // scales while the hit areas stay square.
    void paintEvent(QPaintEvent *) override {}
};

// Relative to kMargin and reaching above the icon: translated by (8, 16) it becomes (108, 6, 35,
// 35), inside the 147 x 150 widget.
constexpr QRect kCloseFrame{100, -10, 35, 35};

// A saved GIF is read by the time it was made, which its name holds; another name is read as it stands.
QString spokenName(const QString &path)
{
    const QString base = QFileInfo(path).completeBaseName();
    // mid(9) skips the nine-character prefix checked below; when the rest is not in this format,
    // made is invalid and the bare base name is spoken.
    const QDateTime made = QDateTime::fromString(base.mid(9), QStringLiteral("yyyyMMdd-HHmmss"));
    if (base.startsWith(QLatin1String("MirvoGif-")) && made.isValid())
        return platform::L("GIF of %1").arg(QLocale().toString(made, QLocale::LongFormat));
    return base;
}
} // namespace

ThemeItem::ThemeItem(QWidget *parent) : QWidget(parent)
{
    // kMargin plus 139 x 134 gives 147 x 150, room for the close button above the icon and for the
    // wobble's turn.
    resize(kMargin.x() + 139, kMargin.y() + 134);
    m_iconBtn = new HitArea(this);
    // The hit area covers the 125-pixel icon square, a little wider than the 120-pixel frame.
    m_iconBtn->setGeometry(QRect(kMargin, QSize(kIconSide, kIconSide)));
    connect(m_iconBtn, &QAbstractButton::clicked, this, &ThemeItem::goPreviewAction);
    // A repaint on press and on release lets paintEvent darken the picture exactly while the icon
    // is held down.
    connect(m_iconBtn, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(m_iconBtn, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

ThemeItem::~ThemeItem() = default;

void ThemeItem::initWithFilePath(const QString &path)
{
    setFilePath(path);
    setIcon(iconFor(path));
}

void ThemeItem::setFilePath(const QString &path)
{
    m_path = path;
    // The close button's name is refreshed only once it exists; setIsEditing names it when it is
    // made.
    m_iconBtn->setAccessibleName(spokenName(path));
    if (m_closeBtn)
        m_closeBtn->setAccessibleName(platform::L("Delete %1").arg(spokenName(path)));
}

QImage ThemeItem::iconFor(const QString &path)
{
    // Decided by content, as the preview does: a picture of another kind named ".gif" gets no icon.
    return AlbumImageReader::read(path, kIconSide, "gif");
}

void ThemeItem::setIcon(const QImage &icon)
{
    // A null image leaves the pixmap null, so hasPicture() is false and paintEvent draws the
    // placeholder tile.
    m_picture = icon.isNull() ? QPixmap() : QPixmap::fromImage(icon);
    update();
}

void ThemeItem::setIsEditing(bool editing)
{
    m_isEditing = editing;
    if (editing) {
        // Made once and reused; later mode changes only show or hide it.
        if (!m_closeBtn) {
            m_closeBtn = new HitArea(this);
            m_closeBtn->setObjectName(QStringLiteral("closeButton"));
            m_closeBtn->setAccessibleName(platform::L("Delete %1").arg(spokenName(m_path)));
            m_closeBtn->setGeometry(kCloseFrame.translated(kMargin));
            m_closePicture = platform::Bundle::pixmap(QStringLiteral("closeButton.png"));
            connect(m_closeBtn, &QAbstractButton::clicked, this, [this] { emit closeTapped(this); });
        }
        m_closeBtn->show();
        // The close area overlaps the icon's hit area, so it must be on top to take clicks at that
        // corner.
        m_closeBtn->raise();
    } else if (m_closeBtn) {
        m_closeBtn->hide();
    }
    update();
}

void ThemeItem::goPreviewAction()
{
    // In edit mode a tap does nothing, leaving the close button and the wobble in charge.
    if (m_isEditing || !m_parent)
        return;
    // The hold timer is stopped first so the press that began this tap cannot switch the grid into
    // edit mode after the file opens.
    m_parent->invalidateTimer();
    m_parent->goPreviewAction(m_path);
}

void ThemeItem::setAngle(qreal radians)
{
    m_angle = radians;
    update();
}

void ThemeItem::setScaleFactor(qreal s)
{
    m_scale = s;
    update();
}

void ThemeItem::setAlpha(qreal a)
{
    m_alpha = a;
    update();
}

void ThemeItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_alpha);
    // Turn and scale about the centre of the item's frame, as a view transform does.
    const QPointF centre = QPointF(kMargin) + QPointF(kSide / 2.0, kSide / 2.0);
    p.translate(centre);
    p.rotate(qRadiansToDegrees(m_angle));
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    const QRect icon(kMargin, QSize(kIconSide, kIconSide));
    if (!m_picture.isNull()) {
        const QSize s = m_picture.size();
        // A smaller picture is centred in the 125-pixel square: 100 x 80 lands at offset (12, 22).
        const QRect target(icon.topLeft() + QPoint((kIconSide - s.width()) / 2, (kIconSide - s.height()) / 2),
                           s);
        p.drawPixmap(target, m_picture);
        if (m_iconBtn->isDown())
            p.fillRect(target, QColor(0, 0, 0, 70));
    } else {
        // A file without a picture still gets a visible tile.
        p.setPen(QPen(QColor(78, 86, 97), 2, Qt::DashLine));
        p.setBrush(QColor(42, 47, 54));
        p.drawRoundedRect(icon.adjusted(4, 4, -4, -4), 8, 8);
    }
    // The close picture is drawn in the turned coordinates, so it wobbles with the icon while its
    // hit area stays where kCloseFrame puts it.
    if (m_isEditing && m_closeBtn)
        p.drawPixmap(kCloseFrame.translated(kMargin), m_closePicture);
}
