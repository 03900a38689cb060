// The mention picker's two costs against their budgets, each beside a plain pass over the same data:
// filtering 5,000 remembered users (mixed Chinese and Latin names) for one keystroke (budget 2 ms), and
// loading 1,000 recent-mention files (budget 100 ms).
//   MIRVOGIF_HOME=$(mktemp -d) bench_mentions
#include "platform/store/Paths.h"
#include "share/mentions/MentionSearch.h"
#include "share/mentions/RecentATItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace {
// Builds a name of 2 to 9 characters (bounded(8) gives 0..7), each picked by a coin flip as either
// a CJK ideograph from U+4E00 to U+9FA5 or a lowercase Latin letter.
QString randomName(QRandomGenerator &rng)
{
    QString name;
    const int length = 2 + int(rng.bounded(8));
    for (int i = 0; i < length; ++i) {
        if (rng.bounded(2))
            name += QChar(char16_t(0x4E00 + rng.bounded(0x9FA5 - 0x4E00 + 1)));
        else
            name += QChar(char16_t('a' + rng.bounded(26)));
    }
    return name;
}

// Runs f the given number of times and returns the fastest run in milliseconds, so one run slowed
// by other load does not decide the result.
template <typename F> double bestMs(int runs, F &&f)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("MIRVOGIF_HOME")) {
        std::fprintf(stderr, "set MIRVOGIF_HOME to an empty folder first\n");
        return 2;
    }
    platform::Paths::ensure();
    // A fixed seed makes the same 5,000 names, and so the same found count, on every run.
    QRandomGenerator rng(42);

    QList<Users> users;
    for (int i = 0; i < 5000; ++i) {
        Users u;
        u.uid = quint64(i);
        u.screen_name = randomName(rng);
        users.append(u);
    }
    int found = 0, plain = 0;
    const double filterMs =
        bestMs(20, [&] { found = int(MentionSearch::filterUsingMatchWithArrayString(users, "zs").size()); });
    // Baseline is a case-insensitive substring test over the same names. The ratio below divides
    // by at least 1e-6 ms, so a zero baseline cannot divide by zero.
    const double plainFilterMs = bestMs(20, [&] {
        plain = 0;
        for (const Users &u : users)
            plain += u.screen_name.contains(QLatin1String("zs"), Qt::CaseInsensitive) ? 1 : 0;
    });
    std::printf("filter 5000 users:    %8.3f ms (budget 2 ms)   plain contains pass %8.3f ms   ratio %.1f   "
                "found %d\n",
                filterMs, plainFilterMs, filterMs / std::max(plainFilterMs, 1e-6), found);

    const QString login = QStringLiteral("bench@example.com");
    const QDateTime base = QDateTime::currentDateTimeUtc();
    // Saves the first 1,000 users as recent mentions, each with its own image address and a time
    // one second after the previous one.
    for (int i = 0; i < 1000; ++i) {
        Users u = users.at(i);
        u.profile_image_url = QStringLiteral("http://example.com/%1.png").arg(i);
        RecentATItem::saveRecentAtForUser(u, login, base.addSecs(i));
    }
    int loaded = 0;
    qint64 bytes = 0;
    const double loadMs = bestMs(5, [&] { loaded = int(RecentATItem::loadRecentArray(login).size()); });
    // Baseline reads every file in the recent-mention folder as raw bytes, without parsing.
    const double plainLoadMs = bestMs(5, [&] {
        bytes = 0;
        const QDir dir(RecentATItem::folder());
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                bytes += f.readAll().size();
        }
    });
    std::printf("load 1000 files:      %8.3f ms (budget 100 ms) plain read pass     %8.3f ms   ratio %.1f   "
                "loaded %d\n",
                loadMs, plainLoadMs, loadMs / std::max(plainLoadMs, 1e-6), loaded);
    // Passes only when both budgets hold and all 1,000 saved files came back; otherwise the exit
    // code is 1.
    const bool ok = filterMs < 2.0 && loadMs < 100.0 && loaded == 1000;
    std::printf("%s\n", ok ? "within budget" : "OVER BUDGET");
    return ok ? 0 : 1;
}
