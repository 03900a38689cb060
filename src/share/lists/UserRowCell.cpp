/*
 * Builds user-row cells and keeps a dictionary from row keys to their avatar views; cellForRow
 * fills it and avatarFor reads it.
 */
#include "share/lists/UserRowCell.h"

#include "platform/ui/Label.h"
#include "share/lists/AvatarImageView.h"

#include <QLabel>

QWidget *makeUserRowCell(const Users &user, AvatarDict &avatars, const QString &key)
{
    auto *cell = new QWidget;
    cell->setAccessibleName(user.screen_name);
    auto *label = new platform::Label(user.screen_name, cell);
    label->setGeometry(60, 10, 460, 20);
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    // Clicks pass through the label to the cell, so the whole row selects.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *avatar = new AvatarImageView(user.profile_image_url, user.screen_name, 6, cell);
    avatar->mView()->setParent(cell);
    avatar->mView()->setGeometry(10, 2, 40, 40);
    // Assignment replaces any earlier avatar under this key; the QPointer reads null once its
    // avatar is deleted with the old cell.
    avatars[key] = avatar;
    return cell;
}

QString avatarKey(int row, const QString &prefix)
{
    // Row 3 gives "03", or "r03" with the prefix "r".
    return prefix + QStringLiteral("0%1").arg(row);
}

AvatarImageView *avatarIn(const AvatarDict &avatars, const QString &key)
{
    const auto it = avatars.find(key);
    // A missing key and a deleted avatar both give null.
    return it == avatars.end() ? nullptr : it->second.data();
}
