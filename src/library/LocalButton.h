#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// A flat button drawn from bundle pictures: a background stretched over the button or a picture at its own
// size in the middle, an optional one-line title with a shadow. Disabled buttons are drawn faded.
class LocalButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Fit { Stretch, Center };

    explicit LocalButton(QWidget *parent = nullptr);

    void setPictures(const QPixmap &normal, const QPixmap &highlighted = {}, Fit fit = Fit::Stretch);
    void setTitleStyle(const QFont &font, const QColor &color, const QColor &shadow = {},
                       QPoint shadowOffset = {0, 1});

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QPixmap m_normal, m_highlighted;
    Fit m_fit = Fit::Stretch;
    QColor m_color = Qt::white;
    QColor m_shadow;
    QPoint m_shadowOffset{0, 1};
};
