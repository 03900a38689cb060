#pragma once
#include "app/AlphaColorPair.h"

#include <QColor>
#include <QImage>
#include <QString>

class Themes;
class ThemeFont;

// The loaded theme's values for the lists, with a fallback when no theme is loaded.
namespace ListTheme {
QColor color(QColor ThemeFont::*field, const QColor &fallback = Qt::black);
AlphaColorPair pair(AlphaColorPair ThemeFont::*field);
QImage image(QString Themes::*field);
QString path(QString Themes::*field); // bundle-relative; empty without a theme
} // namespace ListTheme
