// glib's headers use the identifier "signals", which Qt defines as a macro.
#ifdef signals
#undef signals
#endif
#include <libsecret/secret.h>

#include "platform/store/Keychain.h"

#include "platform/core/BusyState.h"
#include "platform/store/Localized.h"

#include <QByteArray>
#include <QMutex>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = {"org.mirvogif.GenericPassword",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

QString errorText(GError *error)
{
    QString text = QStringLiteral("The keyring could not be reached");
    if (error && error->message)
        text += QStringLiteral(": ") + QString::fromUtf8(error->message);
    return text;
}

QString lockedText()
{
    return L("The keyring is locked. Unlock it and try again.");
}

using Result = Keychain::Result;

// A locked keyring is reported unless the read may prompt; it still is when the prompt is cancelled.
Keychain::Result readNow(const QString &service, const QString &account, bool unlock)
{
    Result r;
    GError *error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable *attributes =
        secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr);
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS | (unlock ? SECRET_SEARCH_UNLOCK : 0);
    GList *items =
        secret_service_search_sync(nullptr, schema(), attributes, SecretSearchFlags(flags), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        r.error = errorText(error);
        g_error_free(error);
        return r;
    }
    bool locked = false;
    for (GList *l = items; l; l = l->next) {
        auto *item = static_cast<SecretItem *>(l->data);
        if (secret_item_get_locked(item)) {
            locked = true;
            continue;
        }
        SecretValue *value = secret_item_get_secret(item);
        if (value && !r.found) {
            r.found = true;
            r.value = QString::fromUtf8(secret_value_get_text(value));
        }
        if (value)
            secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    if (!r.found && locked) {
        r.error = lockedText();
        return r;
    }
    r.ok = true;
    return r;
}

Keychain::Result storeNow(const QString &service, const QString &account, const QString &value,
                          Keychain::Mode mode)
{
    if (mode == Keychain::Mode::KeepExisting) {
        Result existing = readNow(service, account, true);
        if (!existing.ok)
            return existing;
        if (existing.found) {
            existing.value.clear();
            return existing;
        }
    }
    Result r;
    GError *error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), v = value.toUtf8();
    const QByteArray label = "MirvoGif_HD: " + s + " (" + a + ")";
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                   v.constData(), nullptr, &error, "service", s.constData(),
                                                   "account", a.constData(), nullptr);
    if (error || !ok) {
        r.error = errorText(error);
        if (error)
            g_error_free(error);
        return r;
    }
    r.ok = true;
    return r;
}

Keychain::Result removeNow(const QString &service, const QString &account)
{
    Result r;
    GError *error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(),
                                                        "account", a.constData(), nullptr);
    if (error) {
        r.error = errorText(error);
        g_error_free(error);
        return r;
    }
    r.ok = true;
    r.found = removed;
    return r;
}

// The keyring may take its time (a password prompt); the window keeps drawing meanwhile.
Keychain::Result offMainThread(std::function<Keychain::Result()> call)
{
    auto r = std::make_shared<Keychain::Result>();
    if (BusyState::runOffMainThread([r, call = std::move(call)] { *r = call(); }))
        return *r;
    Keychain::Result unanswered;
    unanswered.error = QStringLiteral("The keyring could not be reached: it did not answer");
    return unanswered;
}

// What the keyring holds, as far as this process knows: an entry's value, or nullopt for no entry.
class Cache {
public:
    using Key = std::pair<QString, QString>;

    std::optional<std::optional<QString>> find(const Key &key)
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return std::nullopt;
        return it->second;
    }
    quint64 generation()
    {
        const QMutexLocker lock(&m_mutex);
        return m_generation;
    }
    // A read's answer is kept only if nothing was written since the read began.
    void keepRead(const Key &key, const std::optional<QString> &value, quint64 readSince)
    {
        const QMutexLocker lock(&m_mutex);
        if (m_generation == readSince)
            m_entries[key] = value;
    }
    void keepWritten(const Key &key, const std::optional<std::optional<QString>> &value)
    {
        const QMutexLocker lock(&m_mutex);
        ++m_generation;
        if (value)
            m_entries[key] = *value;
        else
            m_entries.erase(key);
    }
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        ++m_generation;
        m_entries.clear();
    }

private:
    QMutex m_mutex;
    quint64 m_generation = 0;
    std::map<Key, std::optional<QString>> m_entries;
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

Keychain::Result Keychain::read(const QString &service, const QString &account, WhenLocked whenLocked)
{
    const Cache::Key key{service, account};
    if (const auto kept = cache().find(key)) {
        Result r;
        r.ok = true;
        r.found = kept->has_value();
        r.value = kept->value_or(QString());
        return r;
    }
    const quint64 since = cache().generation();
    const bool unlock = whenLocked == WhenLocked::AskToUnlock;
    const Result r = offMainThread([=] { return readNow(service, account, unlock); });
    if (r.ok)
        cache().keepRead(key, r.found ? std::optional<QString>(r.value) : std::nullopt, since);
    return r;
}

Keychain::Result Keychain::store(const QString &service, const QString &account, const QString &value,
                                 Mode mode)
{
    const Result r = offMainThread([=] { return storeNow(service, account, value, mode); });
    // A kept entry (KeepExisting that found one) is read afresh next time; a failure leaves it unknown.
    const bool replaced = r.ok && !(mode == Mode::KeepExisting && r.found);
    cache().keepWritten({service, account},
                        replaced ? std::optional<std::optional<QString>>(std::optional<QString>(value))
                                 : std::nullopt);
    return r;
}

Keychain::Result Keychain::remove(const QString &service, const QString &account)
{
    const Result r = offMainThread([=] { return removeNow(service, account); });
    cache().keepWritten({service, account},
                        r.ok ? std::optional<std::optional<QString>>(std::optional<QString>())
                             : std::nullopt);
    return r;
}

void Keychain::forgetCache()
{
    cache().clear();
}

} // namespace platform
