#pragma once
#include "app/Users.h"

#include <QString>
#include <map>
#include <memory>

#include "share/AvatarImageView.h"
class QWidget;

using AvatarDict = std::map<QString, std::unique_ptr<AvatarImageView>>;

// A row of a user list: the avatar (mask 6) at (10, 2, 40 x 40) and the screen name in system font 16 at
// x 60. The avatar object is kept in `avatars` under "<section><row>", replacing the row's previous one.
QWidget *makeUserRowCell(const Users &user, AvatarDict &avatars, const QString &key);
QString avatarKey(int row, const QString &prefix = {});
AvatarImageView *avatarIn(const AvatarDict &avatars, const QString &key);
