/*
 * Both constructors make plain text the format before any text is set, so markup shows literally.
 */
#include "platform/ui/Label.h"

namespace platform {

Label::Label(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

Label::Label(const QString &text, QWidget *parent) : Label(parent)
{
    setText(text);
}

} // namespace platform
