/*
 * Reads values from the loaded theme through member pointers, so one function serves every field
 * of that kind. When no application delegate or theme is loaded, the caller's fallback or an empty
 * value comes back instead.
 */
#include "share/ListTheme.h"

#include "app/AppDelegate.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "platform/EmbossLabel.h"

namespace ListTheme {

QColor color(QColor ThemeFont::*field, const QColor &fallback)
{
    const AppDelegate *d = AppDelegate::shared();
    const QColor c = d && d->mThemeFont ? (*d->mThemeFont).*field : QColor();
    // A colour the theme leaves invalid also falls back.
    return c.isValid() ? c : fallback;
}

AlphaColorPair pair(AlphaColorPair ThemeFont::*field)
{
    const AppDelegate *d = AppDelegate::shared();
    return d && d->mThemeFont ? (*d->mThemeFont).*field : AlphaColorPair();
}

QImage image(QString Themes::*field)
{
    const AppDelegate *d = AppDelegate::shared();
    return d && d->mDefaultTheme ? Themes::ImgForString((*d->mDefaultTheme).*field) : QImage();
}

QWidget *titleLabel(QWidget *parent, const QRect &frame, const QString &text)
{
    auto *title = new platform::EmbossLabel(text, parent);
    title->setGeometry(frame);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, color(&ThemeFont::Mask_Title_color, Qt::white));
    title->setPalette(pal);
    // An alpha of 51 out of 255 gives about a fifth-opaque black, one pixel down and right.
    title->setShadow(QColor(0, 0, 0, 51), {1, 1});
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    return title;
}

} // namespace ListTheme
