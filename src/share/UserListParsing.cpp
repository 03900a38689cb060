/*
 * Turns each element of a decoded JSON array, in order, into a Users record.
 */
#include "share/UserListParsing.h"

#include <QJsonObject>

QList<Users> usersFromSinaArray(const QJsonArray &array)
{
    QList<Users> users;
    users.reserve(array.size());
    for (const QJsonValue &v : array)
        users.append(Users::fromSinaJSON(v.toObject(), Users::Gender::Keep));
    return users;
}
