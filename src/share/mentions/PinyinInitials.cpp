/*
 * Maps a UTF-16 unit to a letter by indexing a generated table from kFirst; the static_assert ties
 * the table length, less its terminating NUL, to that range.
 */
#include "share/mentions/PinyinInitials.h"

namespace {
constexpr char16_t kFirst = 0x4E00;
constexpr char16_t kLast = 0x9FA5;
constexpr char kTable[] =
#include "share/mentions/PinyinInitialsTable.inc"
    ;
static_assert(sizeof kTable - 1 == kLast - kFirst + 1);
} // namespace

QChar initialLetterForHanzi(char16_t unit)
{
    if (unit < kFirst || unit > kLast)
        return QLatin1Char('#');
    return QLatin1Char(kTable[unit - kFirst]);
}
