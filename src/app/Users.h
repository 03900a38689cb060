#pragma once
#include <QString>
#include <QtGlobal>

// One social-network user (field names follow the Sina Weibo user object).
class Users {
public:
    bool allow_all_act_msg = false;
    bool geo_enabled = false;
    bool following = false;
    bool verified = false;
    qint32 city_id = 0;
    qint32 favourites_count = 0;
    qint32 followers_count = 0;
    qint32 friends_count = 0;
    qint32 province_id = 0;
    qint32 statuses_count = 0;
    quint64 uid = 0;
    QString city;
    QString description;
    QString domain;
    QString gender;
    QString location;
    QString name;
    QString profile_image_url;
    QString province;
    QString screen_name;
    QString url;
    QString created_at;
};
