#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>
#include <memory>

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
    QDateTime created_at; // UTC; invalid when unknown

    // The keyed archive: every field under a key equal to its name; empty texts and dates are left out.
    void encodeWithCoder(QVariantMap &coder) const;
    // Missing keys give 0, false or empty.
    static Users initWithCoder(const QVariantMap &coder);

    // Whole-file archive, written atomically: a flat list of typed entries under the keys above. Reading
    // gives nothing for a missing or unreadable file, or one with an unknown, repeated, mistyped or
    // oversized entry.
    bool archiveToFile(const QString &path, QString *error = nullptr) const;
    static std::unique_ptr<Users> unarchiveFromFile(const QString &path);
    // Renames an archive that did not read to "<path>.unreadable", so it is not tried again.
    static bool moveAsideUnreadable(const QString &path);

    // The profile archive of a login id: "<login id>.userdata" in the Library folder (name made safe).
    static QString profileArchivePath(const QString &loginID);

    // The one mapping of a Sina Weibo JSON user object. `gender` is taken only with Gender::Fill (the login);
    // the lists leave it as it is. Non-text values of text entries count as empty.
    enum class Gender { Fill, Keep };
    void fillFromSinaJSON(const QJsonObject &object, Gender gender = Gender::Keep);
    static Users fromSinaJSON(const QJsonObject &object, Gender gender = Gender::Keep);

    // "EEE MMM dd HH:mm:ss ZZ yyyy" in en_US (Wed Jun 01 12:34:56 +0800 2011); invalid when it does not
    // parse.
    static QDateTime parseSinaDate(const QString &text);

    static QString deletedUserName(); // "该用户已浮云"

    bool operator==(const Users &other) const = default;
};
