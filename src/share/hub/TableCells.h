#pragma once
#include "platform/ui/GroupedTable.h"

class NetworkService;

// The rows of the share and settings tables: grey 54 cells with an icon, a disclosure chevron and, for the
// network rows, the stored login's name, "Not Connected" or "Not Set Up" in bold 14, grey 175.
namespace TableCells {
// Bold 16, grey 214, with a dark shadow above it (the share rows and the settings' tutorial row).
platform::TableCell boldRow(const QString &title, const QString &icon, const QString &detail = {});
// White in the default font with a grey 30 shadow (the settings' account and size rows).
platform::TableCell plainRow(const QString &title, const QString &icon, const QString &detail = {});
// "Not Set Up" while a setting the network needs is missing (a stored login or not), else the stored
// login's name, or "Not Connected".
QString networkDetail(const NetworkService &service);
} // namespace TableCells
