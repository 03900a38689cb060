#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class ThemeItemTVC;

// One icon of an icon grid: the picture of a file, turned and scaled as the grid animates it, and in edit
// mode a close button on its corner. The widget reaches beyond the icon's frame so the close button and
// the turned icon are not clipped; frame() is the icon's own frame in the grid.
class ThemeItem : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle)
    Q_PROPERTY(qreal scaleFactor READ scaleFactor WRITE setScaleFactor)
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)
    Q_PROPERTY(QPoint framePos READ framePos WRITE setFramePos)
public:
    static constexpr QPoint kMargin{8, 16};
    static constexpr int kSide = 120;
    static constexpr int kIconSide = 125;

    explicit ThemeItem(QWidget *parent = nullptr);
    ~ThemeItem() override;

    void initWithFilePath(const QString &path);
    // The path alone; the icon comes later through setIcon(), a placeholder tile until then.
    void setFilePath(const QString &path);
    void setIcon(const QImage &icon);
    // The icon of a file: its first frame at most the icon's size, or nothing when it is no GIF. Any thread.
    static QImage iconFor(const QString &path);
    QString mPath() const { return m_path; }
    ThemeItemTVC *mParent() const { return m_parent.data(); }
    void setMParent(ThemeItemTVC *parent) { m_parent = parent; }
    QAbstractButton *mIconBtn() const { return m_iconBtn; }
    // Made the first time the item enters edit mode.
    QAbstractButton *mCloseBtn() const { return m_closeBtn; }
    bool isEditing() const { return m_isEditing; }
    void setIsEditing(bool editing);
    bool hasPicture() const { return !m_picture.isNull(); }

    // The icon's frame in the grid's content view.
    QRect frame() const { return QRect(framePos(), QSize(kSide, kSide)); }
    void setFrame(const QRect &frame) { setFramePos(frame.topLeft()); }
    QPoint framePos() const { return pos() + kMargin; }
    void setFramePos(const QPoint &p) { move(p - kMargin); }

    qreal angle() const { return m_angle; }
    void setAngle(qreal radians);
    qreal scaleFactor() const { return m_scale; }
    void setScaleFactor(qreal s);
    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal a);

    // Tap on the icon: opens the file unless the item is in edit mode.
    void goPreviewAction();

signals:
    void closeTapped(ThemeItem *item);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_path;
    QPointer<ThemeItemTVC> m_parent;
    QAbstractButton *m_closeBtn = nullptr;
    bool m_isEditing = false;
    QAbstractButton *m_iconBtn = nullptr;
    QPixmap m_picture;
    QPixmap m_closePicture;
    qreal m_angle = 0;
    qreal m_scale = 1;
    qreal m_alpha = 1;
};
