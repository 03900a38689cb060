#pragma once
#include <QColor>

class QWidget;

// The share flow's sheets fill their background with one colour.
namespace SheetChrome {
void fill(QWidget *widget, const QColor &colour);
} // namespace SheetChrome
