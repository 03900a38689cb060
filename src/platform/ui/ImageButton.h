#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <array>

namespace platform {

// A button drawn from pictures, one per state: a background stretched over the button and a picture
// stretched or centred on it, then an optional title with a shadow. A state without a picture of its own
// shows the normal (or selected) one; pressed, that darkens; disabled, it fades. `showsTouchWhenHighlighted`
// puts a soft glow under the finger. Every button is made with its accessible name (its title, or for a
// picture what it does); it takes focus from the keyboard only, so a click leaves the focus where it was.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class State { Normal, Highlighted, Selected, Disabled };
    enum class Fit { Stretch, Center };

    ImageButton(const QString &accessibleName, QWidget *parent);

    // Bundle pictures by name; an empty name clears the state's picture.
    void setImageNamed(const QString &name, State state = State::Normal);
    void setImageNamed(const QString &normal, const QString &highlighted);
    void setImage(const QPixmap &pixmap, State state = State::Normal);
    QPixmap image(State state = State::Normal) const { return m_images[index(state)].pixmap; }
    QString imageName(State state = State::Normal) const { return m_images[index(state)].name; }

    void setBackgroundImageNamed(const QString &name, State state = State::Normal);
    void setBackgroundImage(const QPixmap &pixmap, State state = State::Normal);
    QPixmap backgroundImage(State state = State::Normal) const { return m_backgrounds[index(state)].pixmap; }

    // Centred pictures keep their size, shrunk only to fit. The background is always stretched.
    void setImageFit(Fit fit);
    Fit imageFit() const { return m_fit; }

    // The title is the button's text in its font.
    void setTitleColor(const QColor &color);
    void setTitleShadow(const QColor &color, QPoint offset = {0, 1});

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // A toggle is read as one, on while it is selected.
    void setToggle(bool toggle) { m_toggle = toggle; }
    bool isToggle() const { return m_toggle; }
    void setShowsTouchWhenHighlighted(bool on) { m_showsTouch = on; }
    bool showsTouchWhenHighlighted() const { return m_showsTouch; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    State state() const;

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    struct Picture {
        QPixmap pixmap;
        QString name;
    };
    using Pictures = std::array<Picture, 4>;
    static constexpr std::size_t index(State s) { return std::size_t(s); }
    void set(Pictures &pictures, State state, const QPixmap &pixmap, const QString &name);
    void setNamed(Pictures &pictures, State state, const QString &name);
    const QPixmap &pictureFor(const Pictures &pictures, State state) const;
    void drawContent(QPainter &p, State state) const;

    Pictures m_images, m_backgrounds;
    Fit m_fit = Fit::Stretch;
    QColor m_titleColor = Qt::white;
    QColor m_shadowColor;
    QPoint m_shadowOffset{0, 1};
    bool m_selected = false;
    bool m_showsTouch = false;
    bool m_toggle = false;
    int m_tag = 0;
};

} // namespace platform
