/*
 * Filters decoded users into one page, admitting each user id once and stopping at the limit.
 */
#include "share/lists/UserListParsing.h"

#include <QJsonObject>

bool UserPage::admit(quint64 uid)
{
    // With limit 2 and ids 5, 5, 0, 7: the first 5 is taken, the second refused, and 0 fills the
    // page, so 7 is never offered.
    if (isFull() || (uid != 0 && m_listed.contains(uid)))
        return false;
    if (uid != 0)
        m_listed.insert(uid);
    ++m_taken;
    return true;
}

QList<Users> usersFromSinaArray(const QJsonArray &array, int limit)
{
    QList<Users> users;
    UserPage page(limit);
    // Stops at a full page, so records past the limit are never decoded.
    for (auto it = array.begin(); it != array.end() && !page.isFull(); ++it) {
        Users user = Users::fromSinaJSON(it->toObject(), Users::Gender::Keep);
        if (page.admit(user.uid))
            users.append(std::move(user));
    }
    return users;
}
