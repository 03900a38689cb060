/*
 * Gives a widget an opaque single-colour background by setting its palette's Window colour and
 * turning on auto-fill.
 */
#include "share/hub/SheetChrome.h"

#include <QWidget>

namespace SheetChrome {

void fill(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

} // namespace SheetChrome
