#pragma once
#include <QChar>

// The lowercase initial of the Mandarin reading of a UTF-16 unit from U+4E00 to U+9FA5; '#' for every
// other unit.
QChar initialLetterForHanzi(char16_t unit);
