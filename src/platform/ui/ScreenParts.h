#pragma once
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace platform {

class ImageButton;

// Small pieces every screen builds from: pictures from the bundle, image buttons, bar fonts and titles.

enum class ImageFit { Stretch, Natural };

// A label showing a bundle picture in `frame`: stretched over it, or at its own size from the top left.
QLabel *imageView(QWidget *parent, const QRect &frame, const QString &name, ImageFit fit = ImageFit::Stretch);

// An image button called `name` in `frame` with a normal and an optional pressed picture.
ImageButton *imageButton(QWidget *parent, const QString &name, const QRect &frame, const QString &normal,
                         const QString &highlighted = {});

QFont boldFont(int pixelSize);

// The grey embossed title the bar buttons carry ("Edit", "Share", "Cancel").
void setBarButtonTitle(ImageButton *button, const QString &text, int pixelSize);

} // namespace platform
