#pragma once
#include <QString>

// The names screens post and observe through platform::NotificationCenter.
namespace notifications {

// A login was added or removed: the settings and share tables rebuild their rows.
inline const QString kReloadSettingsTable = QStringLiteral("Reload_SettingsTable");
inline const QString kReloadShareTable = QStringLiteral("Reload_ShareTable");
// A login was added: the settings screen offers to follow the program's own account.
inline const QString kFollowMirvo = QStringLiteral("FOLLOWMIRVO");
// A GIF was shared: the screens of the path it was made on return to their start.
inline const QString kBackHomeCam = QStringLiteral("BACKHOME_CAM");
inline const QString kBackHomeLocal = QStringLiteral("BACKHOME_LOCAL");
// The effect chooser redraws its preview after a rotation.
inline const QString kRefreshLomo = QStringLiteral("REFRESHLOMO");
// A Kaixin001 login was made: the share or settings screen looks the user's name up, and the share screen
// runs its Kaixin001 row again.
inline const QString kSaveKXName = QStringLiteral("SaveKXName");
inline const QString kPopKXSend = QStringLiteral("POPKXSEND");
// The emoticon keyboard changed the text it types into.
inline const QString kTextViewChanged = QStringLiteral("TextViewChanged");

} // namespace notifications
