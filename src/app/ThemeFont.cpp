/*
 * Tables generated from the colour and pair macro lists pair each plist key with a member pointer.
 * Loading, key listing and lookup all walk those same tables in the same order.
 * loadCurrentThemeFont reads the bundle's config.plist, fills every field, and stores the derived
 * status-bar style in a global that the static statusBarStyle returns.
 */
#include "app/ThemeFont.h"

#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/store/Plist.h"
#include "platform/ui/Alert.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

struct ColorField {
    const char *key;
    // The member pointer lets one table entry write or read the same field on any instance.
    QColor ThemeFont::*member;
};
struct PairField {
    const char *key;
    AlphaColorPair ThemeFont::*member;
};

#define MIRVO_THEME_COLOR_ENTRY(name) ColorField{#name, &ThemeFont::name},
constexpr ColorField kColors[] = {MIRVO_THEME_COLORS(MIRVO_THEME_COLOR_ENTRY)};
#undef MIRVO_THEME_COLOR_ENTRY
#define MIRVO_THEME_PAIR_ENTRY(name) PairField{#name, &ThemeFont::name},
constexpr PairField kPairs[] = {MIRVO_THEME_PAIRS(MIRVO_THEME_PAIR_ENTRY)};
#undef MIRVO_THEME_PAIR_ENTRY

// The style is kept outside the instance so that statusBarStyle needs no ThemeFont. Being atomic,
// it is read and written without a lock.
std::atomic<int> g_statusBarStyle{0};

// A number of the dictionary; 0 when missing or not a number. Text holding a number counts as that number.
double number(const QVariantMap &dict, const char *key)
{
    bool ok = false;
    const double d = dict.value(QLatin1String(key)).toDouble(&ok);
    // Text that is not a number, NaN and infinities all become 0, so later arithmetic never sees
    // them.
    return ok && std::isfinite(d) ? d : 0.0;
}

float unit(double v)
{
    // Example: a colour value of 300 gives 300 / 255 ≈ 1.18, which becomes 1; a negative value
    // becomes 0.
    return float(std::clamp(v, 0.0, 1.0));
}

} // namespace

ThemeFont::ThemeFont(const QString &themeDir) : mThemeDir(themeDir) {}

QColor ThemeFont::getColorFromDict(const QVariantMap &dict)
{
    // Example: R 128 with G and B missing gives red ≈ 0.502, green 0 and blue 0, fully opaque.
    return QColor::fromRgbF(unit(number(dict, "R") / 255.0), unit(number(dict, "G") / 255.0),
                            unit(number(dict, "B") / 255.0), 1.0f);
}

AlphaColorPair ThemeFont::getAlphaColorPairFromDict(const QVariantMap &dict)
{
    AlphaColorPair pair;
    pair.mColor = getColorFromDict(dict);
    pair.mAlpha = unit(number(dict, "alpha"));
    return pair;
}

bool ThemeFont::loadCurrentThemeFont()
{
    const QString path = platform::Bundle::path(QStringLiteral("config"), QStringLiteral("plist"));
    if (path.isEmpty()) {
        platform::Alert::show(QStringLiteral("Error"), platform::L("No theme color config file found"),
                              {QStringLiteral("OK")}, 0);
        return false;
    }
    // An unreadable file counts as an empty dictionary: every colour black, every pair transparent.
    const QVariantMap dict = platform::Plist::read(path).toMap();
    // Clamping before the conversion keeps an out-of-range double from overflowing the cast: 1e12
    // becomes 2147483647, and 2.9 is cut to 2.
    mBarStyle = qint32(std::clamp(number(dict, "Statusbar_Style"), -2147483648.0, 2147483647.0));
    // Only style 2 maps to 1; any other value, including a missing key, maps to 0.
    g_statusBarStyle = mBarStyle == 2 ? 1 : 0;
    for (const ColorField &f : kColors)
        this->*(f.member) = getColorFromDict(dict.value(QLatin1String(f.key)).toMap());
    for (const PairField &f : kPairs)
        this->*(f.member) = getAlphaColorPairFromDict(dict.value(QLatin1String(f.key)).toMap());
    return true;
}

QStringList ThemeFont::colorKeys()
{
    QStringList keys;
    for (const ColorField &f : kColors)
        keys << QLatin1String(f.key);
    return keys;
}

QStringList ThemeFont::pairKeys()
{
    QStringList keys;
    for (const PairField &f : kPairs)
        keys << QLatin1String(f.key);
    return keys;
}

QColor ThemeFont::color(const QString &key) const
{
    // A linear scan compares the key with each table name in load order.
    for (const ColorField &f : kColors)
        if (key == QLatin1String(f.key))
            return this->*(f.member);
    return {};
}

AlphaColorPair ThemeFont::pair(const QString &key) const
{
    for (const PairField &f : kPairs)
        if (key == QLatin1String(f.key))
            return this->*(f.member);
    return {};
}

int ThemeFont::statusBarStyle()
{
    return g_statusBarStyle;
}
