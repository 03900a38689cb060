#pragma once
#include "app/Users.h"

#include <QJsonArray>
#include <QList>

// The following list and the user search turn a decoded reply into records with the one Sina Weibo user
// mapping (the gender left unset). Pure; runs on a work thread.
QList<Users> usersFromSinaArray(const QJsonArray &array);
