// glib's headers use the identifier "signals", which Qt defines as a macro.
#ifdef signals
#undef signals
#endif
#include <libsecret/secret.h>

#include "platform/Keychain.h"

#include <QByteArray>

namespace platform {

namespace {

// Built once; every lookup, store and clear matches on both the service and the account string.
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
    // Adds GLib's message when there is one; with no error this generic text stands alone.
    QString text = QStringLiteral("The keyring could not be reached");
    if (error && error->message)
        text += QStringLiteral(": ") + QString::fromUtf8(error->message);
    return text;
}

} // namespace

// ok means the keyring answered and found means an entry exists, so a missing entry gives ok
// without found and an empty value.
Keychain::Result Keychain::read(const QString &service, const QString &account)
{
    Result r;
    GError *error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    // Blocks until the keyring answers; there is no cancellable.
    gchar *pw = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                            a.constData(), nullptr);
    if (error) {
        r.error = errorText(error);
        g_error_free(error);
        // Frees a password returned alongside an error.
        if (pw)
            secret_password_free(pw);
        return r;
    }
    r.ok = true;
    if (pw) {
        r.found = true;
        r.value = QString::fromUtf8(pw);
        secret_password_free(pw);
    }
    return r;
}

Keychain::Result Keychain::store(const QString &service, const QString &account, const QString &value,
                                 Mode mode)
{
    // KeepExisting never overwrites. A failed read returns that error, and an existing entry
    // returns ok and found with its value cleared, so the stored secret is not handed back and
    // nothing is written.
    if (mode == Mode::KeepExisting) {
        Result existing = read(service, account);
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
    // The label names the entry in the keyring, for example "MirvoGif_HD: svc (acct)".
    const QByteArray label = "MirvoGif_HD: " + s + " (" + a + ")";
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                   v.constData(), nullptr, &error, "service", s.constData(),
                                                   "account", a.constData(), nullptr);
    // Either a set error or a false return counts as failure; with no GError the text stays
    // generic.
    if (error || !ok) {
        r.error = errorText(error);
        if (error)
            g_error_free(error);
        return r;
    }
    r.ok = true;
    return r;
}

Keychain::Result Keychain::remove(const QString &service, const QString &account)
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
    // Tells whether something was actually removed; removing a missing entry is still ok.
    r.found = removed;
    return r;
}

} // namespace platform
