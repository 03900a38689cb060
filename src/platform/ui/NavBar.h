#pragma once
#include <QRect>
#include <QWidget>

namespace platform {

class EmbossLabel;
class ImageButton;

// A screen's top bar: the bar picture, a centred embossed title and up to two image buttons at the ends.
// Screen bars are 768 x 76 with a 24-pixel title; sheet bars are 540 x 45 with an 18-pixel title. The bar
// is a child of its screen at the top; the buttons are its children and the screen connects their clicks.
class NavBar : public QWidget {
    Q_OBJECT
public:
    enum class Variant { Screen, Sheet };

    // With `minTitlePixels` set, a title wider than its place shrinks down to that size instead of being cut.
    NavBar(Variant variant, const QString &title, QWidget *parent, int minTitlePixels = 0);

    EmbossLabel *titleLabel() const { return m_title; }
    // Buttons called `name` in bar coordinates, drawn from bundle pictures (normal and pressed).
    ImageButton *setLeftButton(const QString &name, const QRect &frame, const QString &normal,
                               const QString &highlighted = {});
    ImageButton *setRightButton(const QString &name, const QRect &frame, const QString &normal,
                                const QString &highlighted = {});
    ImageButton *leftButton() const { return m_left; }
    ImageButton *rightButton() const { return m_right; }

private:
    EmbossLabel *m_title = nullptr;
    ImageButton *m_left = nullptr;
    ImageButton *m_right = nullptr;
};

} // namespace platform
