#pragma once
#include "app/AlphaColorPair.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The colour entries of "config.plist", in load order; each key is the field that receives it.
// clang-format off
#define MIRVO_THEME_COLORS(X) \
    X(Profile_4Button_Text_color) X(Profile_4Button_Num_color) X(Profile_BG_Text_color) \
    X(Profile_Follow_color) X(Profile_Unfollow_color) X(Detail_Name_color) \
    X(Detail_Content_color) X(Detail_Retweet_color) X(Detail_Bottom_Info_color) \
    X(Detail_Reply_Name_color) X(Detail_Reply_Text_color) X(Detail_Reply_TimeNew_color) \
    X(Detail_Reply_Time_color) X(Compose_Text_color) X(Compose_140Num_color) \
    X(Compose_140Num_Warning_color) X(Compose_Option_color) X(Compose_Original_color) \
    X(Msg_Name_color) X(Msg_Text_color) X(Mask_Title_color) \
    X(Mask_Button_color) X(Mask_TopTab_Selected_color) X(Mask_TopTab_color) \
    X(Mask_Notice_color) X(Timeline_Name_color) X(Timeline_PullRefresh_color) \
    X(Timeline_Content_color) X(Timeline_Retweet_color) X(Timeline_TimeNew_color) \
    X(Timeline_Time_color) X(Timeline_Selected_color) X(Timeline_Notice_color) \
    X(Timeline_Selected_Name_color) X(Timeline_Selected_Content_color) X(Timeline_Selected_Retweet_color) \
    X(Timeline_Selected_TimeNew_color) X(Timeline_Selected_Time_color) X(More_Item_color) \
    X(More_Item_Text_color) X(More_Item_Selected_Text_color) X(More_Item_Line_color) \
    X(Background_Detail_color) X(Background_Panel_color) X(Background_Compose_color)
// clang-format on

// The colour-with-opacity entries, in load order.
// clang-format off
#define MIRVO_THEME_PAIRS(X) \
    X(Mask_Title_shadow) X(Mask_Button_emboss) X(Mask_TopTab_Selected_shadow) \
    X(Mask_TopTab_shadow) X(Mask_Notice_emboss) X(Timeline_PullRefresh_emboss) \
    X(Timeline_Notice_emboss) X(Profile_BG_Text_emboss) X(Profile_Follow_emboss) \
    X(Profile_Unfollow_emboss) X(Detail_Name_emboss) X(Compose_Option_shadow) \
    X(Compose_Original_shadow)
// clang-format on

// The theme's colours and status-bar style, read once from the bundle's "config.plist".
class ThemeFont {
public:
    explicit ThemeFont(const QString &themeDir); // kept, not used for loading

    QString mThemeDir;
    qint32 mBarStyle = 0;
#define MIRVO_THEME_COLOR_FIELD(name) QColor name;
    MIRVO_THEME_COLORS(MIRVO_THEME_COLOR_FIELD)
#undef MIRVO_THEME_COLOR_FIELD
#define MIRVO_THEME_PAIR_FIELD(name) AlphaColorPair name;
    MIRVO_THEME_PAIRS(MIRVO_THEME_PAIR_FIELD)
#undef MIRVO_THEME_PAIR_FIELD

    // Loads the style and every colour and pair; false (after an alert) when the file is missing.
    bool loadCurrentThemeFont();

    // "R", "G", "B" from 0 to 255 (a missing one counts as 0, values beyond the range are clamped); opaque.
    static QColor getColorFromDict(const QVariantMap &dict);
    // The colour as above and "alpha" from 0 to 1 (0 when missing).
    static AlphaColorPair getAlphaColorPairFromDict(const QVariantMap &dict);

    static QStringList colorKeys();
    static QStringList pairKeys();
    QColor color(const QString &key) const;        // invalid for an unknown key
    AlphaColorPair pair(const QString &key) const; // null for an unknown key

    // The application's status-bar style as the theme last set it: 1 black translucent, 0 the default.
    static int statusBarStyle();
};
