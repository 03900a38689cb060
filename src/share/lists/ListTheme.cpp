/*
 * Reads theme values through pointers to members of the app's loaded font and image themes, so
 * callers name a field instead of repeating the null checks of the app delegate and the theme.
 */
#include "share/lists/ListTheme.h"

#include "app/AppDelegate.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"

namespace ListTheme {

QColor color(QColor ThemeFont::*field, const QColor &fallback)
{
    const AppDelegate *d = AppDelegate::shared();
    // A missing theme and an invalid colour in the theme both give the fallback.
    const QColor c = d && d->mThemeFont ? (*d->mThemeFont).*field : QColor();
    return c.isValid() ? c : fallback;
}

AlphaColorPair pair(AlphaColorPair ThemeFont::*field)
{
    const AppDelegate *d = AppDelegate::shared();
    // Without a theme the pair is default-constructed.
    return d && d->mThemeFont ? (*d->mThemeFont).*field : AlphaColorPair();
}

QImage image(QString Themes::*field)
{
    const AppDelegate *d = AppDelegate::shared();
    return Themes::ImgForString(path(field));
}

QString path(QString Themes::*field)
{
    const AppDelegate *d = AppDelegate::shared();
    return d && d->mDefaultTheme ? (*d->mDefaultTheme).*field : QString();
}

} // namespace ListTheme
