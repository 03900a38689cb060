/*
 * The path macro list becomes a table of names and member pointers, which fieldNames, path and
 * setPath all search. A second, hand-written list names the subset of fields that start-up fills,
 * each with a format that takes the theme name. ImgForString turns a stored path into a picture
 * through platform::Bundle.
 */
#include "app/Themes.h"

#include "platform/store/Bundle.h"

#include <array>
#include <utility>

namespace {

struct Field {
    const char *name;
    // Member pointers let the same name table read and write the fields of any Themes object.
    QString Themes::*member;
};

#define MIRVO_THEME_ENTRY(name) Field{#name, &Themes::name},
constexpr Field kFields[] = {MIRVO_THEME_PATHS(MIRVO_THEME_ENTRY)};
#undef MIRVO_THEME_ENTRY

const Field *find(const QString &name)
{
    // The first entry whose name matches is returned; for an unknown name the result is null, so
    // setPath leaves the object unchanged.
    for (const Field &f : kFields)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// The paths start-up sets, in order; "%1" is the theme name.
const std::pair<QString Themes::*, const char *> kStartupPaths[] = {
    {&Themes::mAvatarTimelineMaskSelcted_home, "Theme/%1/timeline_avatar_home_selected_mask.png"},
    {&Themes::mAvatarTimelineMask_home, "Theme/%1/timeline_avatar_home_mask.png"},
    {&Themes::mTableVC_loadmore, "Theme/%1/timeline_loadmore.png"},
    {&Themes::mTimeline_Top_ViewBG, "Theme/%1/timeline_ref_top_bg.png"},
    {&Themes::mBackBtn, "Theme/%1/detail_button_back.png"},
    {&Themes::mComposeBG, "Theme/%1/mask_4.png"},
    {&Themes::mComposeAt, "Theme/%1/compose_toolbar_3.png"},
    {&Themes::mComposeTopic, "Theme/%1/compose_toolbar_4.png"},
    {&Themes::mComposeAt2, "Theme/%1/compose_toolbar_3_2.png"},
    {&Themes::mComposeTopic2, "Theme/%1/compose_toolbar_4_2.png"},
    {&Themes::mComposeEmoji, "Theme/%1/compose_toolbar_6.png"},
    {&Themes::mComposeEmoji2, "Theme/%1/compose_toolbar_6_2.png"},
    {&Themes::mBtnLeft, "Theme/%1/button_left.png"},
    {&Themes::mBtnRight, "Theme/%1/button_right.png"},
    {&Themes::mAvatarMaskDetail, "Theme/%1/detail_avatar_mask.png"},
    {&Themes::mAvatarTimelineMask, "Theme/%1/timeline_avatar_mask.png"},
    {&Themes::mAvatarTimelineMaskSelcted, "Theme/%1/timeline_avatar_selected_mask.png"},
    {&Themes::mComposeToolbarLine, "Theme/%1/compose_toolbar_sp.png"},
    {&Themes::mBackground_timeline, "Theme/%1/background_timeline.png"},
};

} // namespace

void Themes::setStartupPaths(const QString &themeName)
{
    // Example: the theme name "Default" makes mBtnLeft "Theme/Default/button_left.png". Fields not
    // in the list keep whatever they held before, so calling this again rewrites only these
    // entries.
    for (const auto &[member, format] : kStartupPaths)
        this->*member = QString::fromLatin1(format).arg(themeName);
}

QImage Themes::ImgForString(const QString &path)
{
    // Fields that start-up never sets are empty, so this returns a null image without asking the
    // bundle.
    if (path.isEmpty())
        return {};
    return platform::Bundle::image(path);
}

QStringList Themes::fieldNames()
{
    QStringList names;
    for (const Field &f : kFields)
        names << QLatin1String(f.name);
    return names;
}

QString Themes::path(const QString &field) const
{
    const Field *f = find(field);
    // The path is returned by value, so changing the result does not change the field.
    return f ? this->*(f->member) : QString();
}

void Themes::setPath(const QString &field, const QString &value)
{
    if (const Field *f = find(field))
        this->*(f->member) = value;
}
