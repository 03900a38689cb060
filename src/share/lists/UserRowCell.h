#pragma once
#include "app/Users.h"

#include <QPointer>
#include <QString>
#include <map>
#include <memory>

#include "share/lists/AvatarImageView.h"
class QWidget;

// The avatars of a list's rows by "<section><row>"; each belongs to its row's cell and goes with it.
using AvatarDict = std::map<QString, QPointer<AvatarImageView>>;

// A row of a user list: the avatar (mask 6) at (10, 2, 40 x 40) and the screen name in system font 16 at
// x 60. The avatar object is a child of the cell, so a row that leaves the screen cancels its download; it
// is listed in `avatars` under "<section><row>", replacing the row's previous one.
QWidget *makeUserRowCell(const Users &user, AvatarDict &avatars, const QString &key);
QString avatarKey(int row, const QString &prefix = {});
AvatarImageView *avatarIn(const AvatarDict &avatars, const QString &key);
