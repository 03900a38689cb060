#include "support/TestEnv.h"

#include "platform/store/Bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// Where the program's pictures, texts, shaders and sounds come from, with other users on the machine.
class TestBundle : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    static bool isRoot() { return ::geteuid() == 0; }

    static bool giveTo(const QString &path, const QString &user)
    {
        const passwd *pw = ::getpwnam(user.toUtf8().constData());
        return pw && ::lchown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
    }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

private slots:
    // A program in <row>/prog/bin beside <row>/prog/share/MirvoGif_HD, which holds config.plist and
    // Theme/a.png; `alter` (relative to prog/) is then given `mode` or `owner`, or removed.
    void besideTheProgram_data()
    {
        QTest::addColumn<QString>("alter");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("chosen"); // "beside", "source" or "none"
        QTest::addColumn<QString>("reason");
        const QString bundle = QStringLiteral("share/MirvoGif_HD");
        QTest::newRow("the owner's") << "" << 0 << ""
                                     << "beside"
                                     << "";
        QTest::newRow("writable by others") << bundle << 0777 << ""
                                            << "source"
                                            << "another user";
        QTest::newRow("group-writable") << bundle << 0775 << ""
                                        << "source"
                                        << "another user";
        QTest::newRow("a folder in it writable by others") << bundle + "/Theme" << 0777 << ""
                                                           << "source"
                                                           << "another user";
        QTest::newRow("a group-writable picture in it") << bundle + "/Theme/a.png" << 0664 << ""
                                                        << "source"
                                                        << "another user";
        QTest::newRow("the program in a folder everyone may write") << "." << 0777 << ""
                                                                    << "source"
                                                                    << "a folder that others can write to";
        QTest::newRow("the program in a group-writable folder") << "." << 0775 << ""
                                                                << "source"
                                                                << "a folder that others can write to";
        QTest::newRow("the program in a sticky folder everyone may write") << "." << 01777 << ""
                                                                           << "beside"
                                                                           << "";
        QTest::newRow("another user's") << bundle << 0 << "nobody"
                                        << "source"
                                        << "another user";
        QTest::newRow("another user's picture in it") << bundle + "/Theme/a.png" << 0 << "nobody"
                                                      << "source"
                                                      << "another user";
        QTest::newRow("the program in another user's folder") << "." << 0 << "nobody"
                                                              << "source"
                                                              << "a folder of another user";
        QTest::newRow("none beside the program") << bundle << -1 << ""
                                                 << "source"
                                                 << "";
        QTest::newRow("another user's, and no source tree") << bundle << 0 << "nobody"
                                                            << "none"
                                                            << "another user";
        QTest::newRow("none at all") << bundle << -1 << ""
                                     << "none"
                                     << "";
    }
    void besideTheProgram()
    {
        QFETCH(QString, alter);
        QFETCH(int, mode);
        QFETCH(QString, owner);
        QFETCH(QString, chosen);
        QFETCH(QString, reason);
        if (!owner.isEmpty() && !isRoot())
            QSKIP("planting files of another user (nobody) needs root");
        const QString prog = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        const QString bundle = prog + "/share/MirvoGif_HD";
        QVERIFY(QDir().mkpath(prog + "/bin"));
        QVERIFY(write(bundle + "/config.plist", "<plist/>"));
        QVERIFY(write(bundle + "/Theme/a.png", "png"));
        const QString source = prog + "/resources";
        if (chosen != "none")
            QVERIFY(QDir().mkpath(source));
        // Modes as the shell gives them: the umask plays no part.
        for (const QString &dir : {prog, prog + "/share", bundle, bundle + "/Theme"})
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        const QString altered = QDir::cleanPath(prog + '/' + alter);
        if (mode < 0)
            QVERIFY(QDir(altered).removeRecursively());
        else if (mode > 0)
            QVERIFY(::chmod(QFile::encodeName(altered).constData(), mode_t(mode)) == 0);
        if (!owner.isEmpty())
            QVERIFY(giveTo(altered, owner));

        const platform::Bundle::Choice choice = platform::Bundle::choose(prog + "/bin", source);
        const QString expected = chosen == "beside" ? bundle : chosen == "source" ? source : QString();
        QCOMPARE(choice.root, expected);
        if (reason.isEmpty()) {
            QVERIFY(choice.refused.isEmpty());
            return;
        }
        QCOMPARE(choice.refused, bundle);
        const QString why = platform::TrustedPath::describe(choice.refused, choice.problem, choice.where);
        QVERIFY2(why.startsWith(bundle) && why.contains(reason), qPrintable(why));
        QVERIFY2(why.contains(alter == "." ? prog : altered), qPrintable(why)); // what is at fault
    }

    // The user's own choice stands, whoever made it; unset, this test program has no bundle beside it.
    void userChoiceOrSourceTree_data()
    {
        QTest::addColumn<bool>("set");
        QTest::newRow("$MIRVOGIF_BUNDLE set") << true;
        QTest::newRow("not set") << false;
    }
    void userChoiceOrSourceTree()
    {
        QFETCH(bool, set);
        const QByteArray saved = qgetenv("MIRVOGIF_BUNDLE");
        auto restore = qScopeGuard([saved] {
            qputenv("MIRVOGIF_BUNDLE", saved);
            platform::Bundle::reset();
        });
        const QString chosen = m_dir.filePath("chosen");
        QVERIFY(write(chosen + "/config.plist", "<plist/>"));
        QVERIFY(::chmod(QFile::encodeName(chosen).constData(), 0777) == 0);
        if (isRoot())
            QVERIFY(giveTo(chosen, "nobody"));
        if (set)
            qputenv("MIRVOGIF_BUNDLE", chosen.toUtf8());
        else
            qunsetenv("MIRVOGIF_BUNDLE");
        platform::Bundle::reset();
        QCOMPARE(platform::Bundle::root(), set ? chosen : QStringLiteral(MIRVO_SOURCE_RESOURCES));
        QCOMPARE(platform::Bundle::problem(), QString());
        QCOMPARE(platform::Bundle::path("config", "plist"),
                 set ? chosen + "/config.plist" : QStringLiteral(MIRVO_SOURCE_RESOURCES "/config.plist"));
    }

    // The installed layout copied into a folder everyone may write, beside another user's bundle: the
    // program opens nothing of it and starts with the source tree's.
    void programBesideAnotherUsersBundleReadsNoneOfIt()
    {
        if (!isRoot())
            QSKIP("planting files of another user (nobody) needs root");
        const QString open = m_dir.filePath("open");
        const QString program = open + "/bin/MirvoGif_HD";
        const QString theirs = open + "/share/MirvoGif_HD";
        QVERIFY(QDir().mkpath(open + "/bin"));
        QVERIFY(QFile::copy(MIRVO_PROGRAM, program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(MIRVO_PROGRAM)));
        // Their bundle: a copy of the program's own.
        QDirIterator it(MIRVO_SOURCE_RESOURCES, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            QVERIFY(write(theirs + from.mid(qsizetype(strlen(MIRVO_SOURCE_RESOURCES))), [&] {
                QFile f(from);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }()));
        }
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(open + "/bin").constData(), 0777) == 0);
        QStringList folders{theirs};
        for (QDirIterator d(theirs, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             d.hasNext();) {
            const QString path = d.next();
            QVERIFY(giveTo(path, "nobody"));
            if (d.fileInfo().isDir())
                folders << path;
        }
        QVERIFY(giveTo(theirs, "nobody"));
        QVERIFY(giveTo(open + "/share", "nobody"));

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        for (const QString &folder : folders)
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) >=
                    0);

        const QString home = m_dir.filePath("home");
        const QString config = m_dir.filePath("config.ini");
        {
            QSettings s(config, QSettings::IniFormat);
            s.setValue("camera/source", "synthetic");
            s.setValue("keychain/service", QStringLiteral("MirvoGif_HD-test-%1").arg(::getpid()));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("MIRVOGIF_BUNDLE");
        env.insert("MIRVOGIF_HOME", home);
        env.insert("MIRVOGIF_CONFIG", config);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(program, {});
        QVERIFY(run.waitForStarted());
        auto stop = qScopeGuard([&run] {
            run.kill();
            run.waitForFinished(10000);
        });
        // Started: its window is up.
        const auto windowUp = [] {
            QProcess search;
            search.start("xdotool", {"search", "--onlyvisible", "--name", "MirvoGIF HD"});
            return search.waitForFinished(10000) && search.exitCode() == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(windowUp() || run.state() == QProcess::NotRunning, 60000);
        QCOMPARE(run.state(), QProcess::Running);
        QTest::qWait(2000); // the first screen reads its pictures and texts
        QCOMPARE(run.state(), QProcess::Running);

        QStringList read;
        char events[8192];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(events + at);
                read << QString::fromUtf8(e->len ? e->name : "(a folder)");
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        QVERIFY2(read.isEmpty(), qPrintable("read from another user's bundle: " + read.join(", ")));
    }
};

MIRVO_TEST_MAIN(TestBundle)
#include "tst_bundle.moc"
