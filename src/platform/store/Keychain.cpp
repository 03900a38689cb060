// glib's headers use the identifier "signals", which Qt defines as a macro.
#ifdef signals
#undef signals
#endif
#include <libsecret/secret.h>

#include "platform/store/Keychain.h"

#include "platform/core/BackgroundTask.h"
#include "platform/core/BusyState.h"
#include "platform/store/Localized.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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
using Key = std::pair<QString, QString>; // service, account

// What a read learnt of one entry: its value, or nullopt when there is no such entry.
struct Answer {
    Key key;
    std::optional<QString> value;
};

QString attribute(SecretItem *item, const char *name)
{
    GHashTable *attributes = secret_item_get_attributes(item);
    const auto *value = static_cast<const char *>(g_hash_table_lookup(attributes, name));
    QString text = value ? QString::fromUtf8(value) : QString();
    g_hash_table_unref(attributes);
    return text;
}

// Reads the accounts of one service in one search. A locked keyring is reported unless the read may prompt
// (`unlock`); it still is when the prompt is cancelled. An answer for each account it could read.
Result searchNow(const QString &service, const QStringList &accounts, std::vector<Answer> *answers,
                 bool unlock)
{
    Result r;
    GError *error = nullptr;
    const QByteArray s = service.toUtf8(),
                     a = accounts.size() == 1 ? accounts.first().toUtf8() : QByteArray();
    // One account is asked for by name; several by their service, which holds few entries.
    GHashTable *attributes =
        accounts.size() == 1
            ? secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr)
            : secret_attributes_build(schema(), "service", s.constData(), nullptr);
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS | (unlock ? SECRET_SEARCH_UNLOCK : 0);
    GList *items =
        secret_service_search_sync(nullptr, schema(), attributes, SecretSearchFlags(flags), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        r.error = errorText(error);
        g_error_free(error);
        return r;
    }
    std::map<QString, QString> found;
    QStringList locked;
    for (GList *l = items; l; l = l->next) {
        auto *item = static_cast<SecretItem *>(l->data);
        const QString account = attribute(item, "account");
        if (!accounts.contains(account))
            continue;
        if (secret_item_get_locked(item)) {
            locked << account;
            continue;
        }
        SecretValue *value = secret_item_get_secret(item);
        if (value && !found.count(account))
            found[account] = QString::fromUtf8(secret_value_get_text(value));
        if (value)
            secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    r.ok = true;
    for (const QString &account : accounts) {
        if (const auto it = found.find(account); it != found.end()) {
            answers->push_back({{service, account}, it->second});
        } else if (locked.contains(account)) {
            r.ok = false;
            r.error = lockedText();
        } else {
            answers->push_back({{service, account}, std::nullopt});
        }
    }
    return r;
}

// Reads `keys`, one search per service; the first failure is the result's.
Result readNow(const QList<Key> &keys, std::vector<Answer> *answers, bool unlock = false)
{
    std::map<QString, QStringList> byService;
    for (const Key &key : keys)
        if (!byService[key.first].contains(key.second))
            byService[key.first] << key.second;
    Result r;
    r.ok = true;
    for (const auto &[service, accounts] : byService) {
        const Result one = searchNow(service, accounts, answers, unlock);
        if (!one.ok && r.ok)
            r = one;
    }
    return r;
}

Result readNow(const QString &service, const QString &account, bool unlock)
{
    std::vector<Answer> answers;
    Result r = readNow({{service, account}}, &answers, unlock);
    if (r.ok && !answers.empty() && answers.front().value) {
        r.found = true;
        r.value = *answers.front().value;
    }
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

// The keyring may take its time (a password prompt); the window keeps drawing meanwhile. `answered` is
// false when the program quit first: the call then goes on alone, and nothing it writes may be read.
Keychain::Result offMainThread(std::function<Keychain::Result()> call, bool *answered = nullptr)
{
    auto r = std::make_shared<Keychain::Result>();
    const bool done = BusyState::runOffMainThread([r, call = std::move(call)] { *r = call(); });
    if (answered)
        *answered = done;
    if (done)
        return *r;
    Keychain::Result unanswered;
    unanswered.error = QStringLiteral("The keyring could not be reached: it did not answer");
    return unanswered;
}

// What the keyring holds, as far as this process knows: an entry's value, or nullopt for no entry.
class Cache {
public:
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

// The screens' keyring work, one job at a time in the order asked, so that writes reach the keyring in the
// order they were made. Each waits behind a busy state from its asking. Main thread.
class BackgroundQueue : public QObject {
public:
    static BackgroundQueue &instance()
    {
        static QPointer<BackgroundQueue> queue;
        if (!queue)
            queue = new BackgroundQueue(QCoreApplication::instance()); // owned by the application
        return *queue;
    }

    void add(QObject *context, std::function<void()> job, std::function<void()> done, Keychain::Input input)
    {
        m_waiting.push_back({context != nullptr, context, std::move(job), std::move(done),
                             input == Keychain::Input::Waits ? std::make_unique<BusyState>() : nullptr});
        if (!m_running)
            startNext();
    }

private:
    explicit BackgroundQueue(QObject *parent) : QObject(parent)
    {
        // How long a quit waits for a job that is still running (a keyring call that does not answer).
        m_task.setJoinTimeout(2000);
    }

    struct Work {
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> job, done;
        std::unique_ptr<BusyState> busy;
    };

    void startNext()
    {
        if (m_waiting.empty())
            return;
        m_running = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_task.start([this, job = std::move(m_running->job)](const BackgroundTask &task) {
            if (job)
                job();
            task.post([this] { finished(); }); // delivered only while this queue lives
        });
    }

    void finished()
    {
        Work work = std::move(*m_running);
        m_running.reset();
        if (work.done && (!work.hasContext || work.context))
            work.done();
        work.busy.reset(); // typing held meanwhile goes where the answer left the focus
        if (!m_running)
            startNext();
    }

    std::deque<Work> m_waiting;
    std::optional<Work> m_running;
    BackgroundTask m_task{this};
};

} // namespace

std::optional<Keychain::Result> Keychain::cached(const QString &service, const QString &account)
{
    const auto kept = cache().find({service, account});
    if (!kept)
        return std::nullopt;
    Result r;
    r.ok = true;
    r.found = kept->has_value();
    r.value = kept->value_or(QString());
    return r;
}

bool Keychain::isCached(const QList<Entry> &entries)
{
    return std::all_of(entries.begin(), entries.end(), [](const Entry &e) {
        return cache().find({e.service, e.account}).has_value();
    });
}

Keychain::Result Keychain::read(const QString &service, const QString &account, WhenLocked whenLocked)
{
    if (const std::optional<Result> kept = cached(service, account))
        return *kept;
    const quint64 since = cache().generation();
    const bool unlock = whenLocked == WhenLocked::AskToUnlock;
    const Result r = offMainThread([=] { return readNow(service, account, unlock); });
    if (r.ok)
        cache().keepRead({service, account}, r.found ? std::optional<QString>(r.value) : std::nullopt, since);
    return r;
}

Keychain::Result Keychain::readAll(const QList<Entry> &entries)
{
    QList<Key> unknown;
    for (const Entry &e : entries)
        if (const Key key{e.service, e.account}; !cache().find(key) && !unknown.contains(key))
            unknown << key;
    if (unknown.isEmpty()) {
        Result known;
        known.ok = true;
        return known;
    }
    const quint64 since = cache().generation();
    auto answers = std::make_shared<std::vector<Answer>>();
    bool answered = false;
    const Result r = offMainThread([unknown, answers] { return readNow(unknown, answers.get()); }, &answered);
    if (answered)
        for (const Answer &a : *answers)
            cache().keepRead(a.key, a.value, since);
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

void Keychain::runInBackground(QObject *context, std::function<void()> job, std::function<void()> done,
                               Input input)
{
    BackgroundQueue::instance().add(context, std::move(job), std::move(done), input);
}

void Keychain::readAllInBackground(const QList<Entry> &entries, QObject *context, std::function<void()> done,
                                   Input input)
{
    if (isCached(entries)) {
        if (done)
            done();
        return;
    }
    // Asked again when the job runs: work queued before it may have read them meanwhile.
    runInBackground(
        context, [entries] { readAll(entries); }, std::move(done), input);
}

} // namespace platform
