/*
 * Builds the small pieces that screens share: a label showing a bundle picture in a frame, an
 * image button given its pictures by name, and the bold font and grey title with a dark one-pixel
 * shadow that bar buttons carry.
 */
#include "platform/ui/ScreenParts.h"
#include "platform/store/Bundle.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"

#include <QLabel>

namespace platform {

QLabel *imageView(QWidget *parent, const QRect &frame, const QString &name, ImageFit fit)
{
    auto *v = new Label(parent);
    v->setGeometry(frame);
    // Natural keeps the picture at its own size from the top left, so the frame crops it or leaves
    // space around it.
    if (fit == ImageFit::Stretch)
        v->setScaledContents(true);
    else
        v->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    v->setPixmap(Bundle::pixmap(name));
    return v;
}

ImageButton *imageButton(QWidget *parent, const QString &name, const QRect &frame, const QString &normal,
                         const QString &highlighted)
{
    auto *b = new ImageButton(name, parent);
    b->setGeometry(frame);
    if (!normal.isEmpty()) {
        if (highlighted.isEmpty())
            b->setImageNamed(normal);
        else
            b->setImageNamed(normal, highlighted);
    }
    return b;
}

QFont boldFont(int pixelSize)
{
    QFont f;
    f.setBold(true);
    f.setPixelSize(pixelSize);
    return f;
}

void setBarButtonTitle(ImageButton *button, const QString &text, int pixelSize)
{
    button->setFont(boldFont(pixelSize));
    button->setTitleColor(QColor(175, 175, 175));
    button->setTitleShadow(QColor(22, 22, 22), QPoint(0, 1));
    button->setText(text);
}

} // namespace platform
