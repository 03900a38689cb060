#pragma once
#include "app/AlphaColorPair.h"

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;
class Themes;
class ThemeFont;

// The loaded theme's values for the lists, with a fallback when no theme is loaded.
namespace ListTheme {
QColor color(QColor ThemeFont::*field, const QColor &fallback = Qt::black);
AlphaColorPair pair(AlphaColorPair ThemeFont::*field);
QImage image(QString Themes::*field);
// A sheet's bar title: bold 18, the theme's title colour, a faint shadow; touches pass through.
QWidget *titleLabel(QWidget *parent, const QRect &frame, const QString &text);
} // namespace ListTheme
