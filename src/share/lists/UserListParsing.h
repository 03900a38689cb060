#pragma once
#include "app/Users.h"

#include <QJsonArray>
#include <QList>
#include <QSet>

// What one page of a user list may add: at most the rows it asked for, one per user id, whatever the server
// sent (a reply can be far longer than asked and repeat users). A user without an id (0) cannot be told
// apart and takes a row each time. Pure.
class UserPage {
public:
    explicit UserPage(int limit, QSet<quint64> listed = {}) : m_limit(limit), m_listed(std::move(listed)) {}
    bool isFull() const { return m_taken >= m_limit; }
    // True when the user gets a row; its id then counts as listed.
    bool admit(quint64 uid);
    const QSet<quint64> &listed() const { return m_listed; }

private:
    int m_limit;
    int m_taken = 0;
    QSet<quint64> m_listed;
};

// The following list and the user search turn a decoded reply into at most `limit` records, one per user
// id, with the one Sina Weibo user mapping (the gender left unset). Pure; runs on a work thread.
QList<Users> usersFromSinaArray(const QJsonArray &array, int limit);
