/*
 * Builds a top bar of a fixed size for its variant from a full-size background picture, an
 * embossed title in a fixed centred box and up to two image buttons whose frames the caller gives.
 * The bar sits at its parent's top-left; the getters return whatever the setters last made.
 */
#include "platform/ui/NavBar.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ScreenParts.h"

namespace platform {

NavBar::NavBar(Variant variant, const QString &title, QWidget *parent, int minTitlePixels) : QWidget(parent)
{
    const bool screen = variant == Variant::Screen;
    setGeometry(0, 0, screen ? 768 : 540, screen ? 76 : 45);
    // The picture fills the bar; the title box below is centred in it: 304 + 160/2 = 384 of 768
    // for screens, 90 + 360/2 = 270 of 540 for sheets.
    imageView(this, rect(), screen ? QStringLiteral("toolbar_76.png") : QStringLiteral("bar.png"),
              ImageFit::Natural);
    // The sheet's title may run between its 80-point buttons, centred as before.
    m_title = EmbossLabel::title(this, screen ? QRect(304, 0, 160, 76) : QRect(90, 0, 360, 45), title,
                                 screen ? 24 : 18, minTitlePixels);
}

ImageButton *NavBar::setLeftButton(const QString &name, const QRect &frame, const QString &normal,
                                   const QString &highlighted)
{
    m_left = imageButton(this, name, frame, normal, highlighted);
    return m_left;
}

ImageButton *NavBar::setRightButton(const QString &name, const QRect &frame, const QString &normal,
                                    const QString &highlighted)
{
    m_right = imageButton(this, name, frame, normal, highlighted);
    return m_right;
}

} // namespace platform
