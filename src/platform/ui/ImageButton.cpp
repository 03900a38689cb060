/*
 * Draws a button from per-state pictures. Each setter stores a pixmap and its bundle name in one
 * of two four-slot arrays indexed by State, then repaints. paintEvent takes the current state from
 * state(), pictureFor picks a picture from each array with fallbacks, and drawContent paints the
 * background, the picture and then the title. When neither array has a picture for the current
 * state, a disabled button is faded and a pressed one is shaded through an offscreen layer.
 * Selection changes are reported to accessibility only for toggles.
 */
#include "platform/ui/ImageButton.h"
#include "platform/store/Bundle.h"

#include <QAccessible>
#include <QPainter>
#include <QRadialGradient>

namespace platform {

namespace {
constexpr double kDisabledOpacity = 0.35;
const QColor kPressedShade(0, 0, 0, 70);
} // namespace

ImageButton::ImageButton(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::set(Pictures &pictures, State state, const QPixmap &pixmap, const QString &name)
{
    pictures[index(state)] = {pixmap, name};
    update();
}

// An empty name stores a null pixmap, which pictureFor reads as no picture for this state, so the
// state falls back to another one.
void ImageButton::setNamed(Pictures &pictures, State state, const QString &name)
{
    set(pictures, state, name.isEmpty() ? QPixmap() : Bundle::pixmap(name), name);
}

void ImageButton::setImageNamed(const QString &name, State state)
{
    setNamed(m_images, state, name);
}

void ImageButton::setImage(const QPixmap &pixmap, State state)
{
    set(m_images, state, pixmap, {});
}

void ImageButton::setImageNamed(const QString &normal, const QString &highlighted)
{
    setNamed(m_images, State::Normal, normal);
    setNamed(m_images, State::Highlighted, highlighted);
}

void ImageButton::setBackgroundImageNamed(const QString &name, State state)
{
    setNamed(m_backgrounds, state, name);
}

void ImageButton::setBackgroundImage(const QPixmap &pixmap, State state)
{
    set(m_backgrounds, state, pixmap, {});
}

void ImageButton::setImageFit(Fit fit)
{
    m_fit = fit;
    update();
}

void ImageButton::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

void ImageButton::setTitleShadow(const QColor &color, QPoint offset)
{
    m_shadowColor = color;
    m_shadowOffset = offset;
    update();
}

void ImageButton::setSelected(bool selected)
{
    // An unchanged selection returns here, so it sends no repaint and no accessibility event.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    if (m_toggle) {
        // The event marks only the checked flag as changed.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

ImageButton::State ImageButton::state() const
{
    // Disabled outranks pressed, and pressed outranks selected, so a disabled selected button
    // reports Disabled.
    if (!isEnabled())
        return State::Disabled;
    if (isDown())
        return State::Highlighted;
    return m_selected ? State::Selected : State::Normal;
}

const QPixmap &ImageButton::pictureFor(const Pictures &pictures, State state) const
{
    // Fallback order is the state's own picture, then Selected while the button is selected, then
    // Normal. For example, a selected button pressed with only Normal and Selected pictures shows
    // Selected. The returned reference points into the array.
    const QPixmap &own = pictures[index(state)].pixmap;
    if (!own.isNull())
        return own;
    const QPixmap &selected = pictures[index(State::Selected)].pixmap;
    if (m_selected && !selected.isNull())
        return selected;
    return pictures[index(State::Normal)].pixmap;
}

void ImageButton::drawContent(QPainter &p, State state) const
{
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const QPixmap &bg = pictureFor(m_backgrounds, state); !bg.isNull())
        p.drawPixmap(rect(), bg);
    if (const QPixmap &img = pictureFor(m_images, state); !img.isNull()) {
        if (m_fit == Fit::Stretch) {
            p.drawPixmap(rect(), img);
        } else {
            // With Center fit, a picture smaller than the button keeps its size. A larger one
            // shrinks with its aspect ratio kept: a 120x60 picture in an 80x80 button becomes
            // 80x40 and is placed at (0, 20).
            QSize s = img.deviceIndependentSize().toSize();
            if (s.width() > width() || s.height() > height())
                s.scale(size(), Qt::KeepAspectRatio);
            p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), img);
        }
    }
    if (!text().isEmpty()) {
        p.setFont(font());
        // The shadow is drawn first at its offset so the title covers it. An invalid or fully
        // transparent shadow colour skips it.
        if (m_shadowColor.isValid() && m_shadowColor.alpha() > 0) {
            p.setPen(m_shadowColor);
            p.drawText(rect().translated(m_shadowOffset), Qt::AlignCenter, text());
        }
        p.setPen(m_titleColor);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

void ImageButton::paintEvent(QPaintEvent *)
{
    const State s = state();
    auto hasOwn = [s](const Pictures &pictures) { return !pictures[index(s)].pixmap.isNull(); };
    // If either array has a picture for exactly this state, that picture carries the disabled or
    // pressed look, so no fade or shade is added.
    const bool own = hasOwn(m_images) || hasOwn(m_backgrounds);

    QPainter p(this);
    if (s == State::Disabled && !own)
        p.setOpacity(kDisabledOpacity);
    if (s == State::Highlighted && !own) {
        // Shade only what is drawn, so the parts the pictures leave clear stay clear.
        const qreal dpr = devicePixelRatioF();
        // The layer is sized in device pixels and given the same ratio, so it stays sharp on
        // high-density screens.
        QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        drawContent(lp, s);
        // SourceAtop paints the shade only where drawContent left alpha, so clear parts of the
        // layer stay clear.
        lp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        lp.fillRect(rect(), kPressedShade);
        lp.end();
        p.drawImage(0, 0, layer);
    } else {
        drawContent(p, s);
    }
    if (s == State::Highlighted && m_showsTouch) {
        // The glow radius is 0.6 of the shorter side, for example 48 on a 100x80 button.
        QRadialGradient g(rect().center(), std::min(width(), height()) * 0.6);
        g.setColorAt(0, QColor(255, 255, 255, 150));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setOpacity(1);
        p.fillRect(rect(), g);
    }
}

} // namespace platform
