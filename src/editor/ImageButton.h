#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// A button drawn from pictures: one per state, stretched to the button. A button without a picture for
// the pressed state shows a darker normal picture while pressed, when `showsTouch` is set.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget *parent = nullptr);

    void setImage(const QPixmap &normal, const QPixmap &highlighted = {});
    void setImageNamed(const QString &normal, const QString &highlighted = {});
    QPixmap image() const { return m_normal; }
    void setShowsTouchWhenHighlighted(bool on) { m_showsTouch = on; }
    // A title drawn centred over the picture, with a one-pixel shadow below it.
    void setTitleColors(const QColor &title, const QColor &shadow);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QPixmap m_normal, m_highlighted;
    QColor m_titleColor = Qt::white, m_shadowColor = Qt::transparent;
    bool m_showsTouch = false;
    int m_tag = 0;
};
