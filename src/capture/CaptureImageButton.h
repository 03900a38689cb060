#pragma once
#include <QAbstractButton>
#include <QImage>

// A button drawn from bundle pictures: a background stretched over it and an image centred on it, each
// with an optional highlighted form. Without a highlighted form a pressed button darkens; a disabled one
// fades. `showsTouchWhenHighlighted` puts a soft glow under the finger.
class CaptureImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CaptureImageButton(QWidget *parent = nullptr);

    void setImage(const QString &normal, const QString &highlighted = {});
    void setBackgroundImage(const QString &normal, const QString &highlighted = {});
    QString imageName() const { return m_imageName; }
    QString highlightedImageName() const { return m_imageHiName; }
    void setShowsTouchWhenHighlighted(bool on) { m_showsTouch = on; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_imageName, m_imageHiName;
    QImage m_image, m_imageHi, m_bg, m_bgHi;
    bool m_showsTouch = false;
    int m_tag = 0;
};
