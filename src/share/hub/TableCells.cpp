/*
 * Builds the cells for the share and settings tables: a shared base sets the bold 14 grey detail
 * text and the dark background, and boldRow and plainRow differ only in the title's font, colour
 * and shadow. networkDetail chooses the detail text from a network service's state.
 */
#include "share/hub/TableCells.h"

#include "platform/store/Localized.h"
#include "share/NetworkService.h"

namespace TableCells {

namespace {
QFont bold(int px)
{
    QFont f;
    f.setBold(true);
    f.setPixelSize(px);
    return f;
}

platform::TableCell row(const QString &title, const QString &icon, const QString &detail)
{
    platform::TableCell c;
    c.title = title;
    c.iconName = icon;
    c.detail = detail;
    c.detailFont = bold(14);
    c.detailColor = QColor(175, 175, 175);
    c.background = QColor(54, 54, 54);
    return c;
}
} // namespace

platform::TableCell boldRow(const QString &title, const QString &icon, const QString &detail)
{
    platform::TableCell c = row(title, icon, detail);
    c.titleFont = bold(16);
    c.titleColor = QColor(214, 214, 214);
    c.titleShadow = QColor(22, 22, 22);
    return c;
}

platform::TableCell plainRow(const QString &title, const QString &icon, const QString &detail)
{
    platform::TableCell c = row(title, icon, detail);
    // A fresh default font, so only the pixel size differs from the default and the title is not
    // bold.
    c.titleFont = QFont();
    c.titleFont.setPixelSize(17);
    c.titleColor = Qt::white;
    c.titleShadow = QColor(30, 30, 30);
    return c;
}

QString networkDetail(const NetworkService &service)
{
    // Checked in order: Not Set Up wins even over a stored login, and a login still being read
    // gives empty text until the table reloads.
    if (!service.isSetUp())
        return platform::L("Not Set Up");
    if (!service.isLoginRead())
        return QString(); // being read
    return service.isBound() ? service.boundName() : platform::L("Not Connected");
}

} // namespace TableCells
