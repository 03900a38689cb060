/*
 * Tests how the program picks the folder its resources come from. Bundle::choose takes the
 * program's bin folder and a source-tree path and returns the bundle beside the program, the
 * source tree, or nothing. It refuses a folder when that folder, something inside it, or a folder
 * above the program can be written by others, belongs to another user, or holds a bad link.
 * noticeFor turns the refusals into a start notice. Each data row builds its own tree in a
 * temporary folder, and giving files to "nobody" needs root, so those rows skip otherwise. Other
 * tests check the environment override, then start real copies of the program beside another
 * user's files and watch what gets opened or mapped.
 */
#include "support/OpenWatch.h"
#include "support/TestEnv.h"

#include "platform/store/Bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Where the program's pictures, texts, shaders and sounds come from, with other users on the machine.
class TestBundle : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Only with an effective uid of 0 can files be given to another user.
    static bool isRoot() { return ::geteuid() == 0; }

    // lchown changes a link itself rather than its target. The result is false when the user is
    // unknown or the call fails.
    static bool giveTo(const QString &path, const QString &user)
    {
        const passwd *pw = ::getpwnam(user.toUtf8().constData());
        return pw && ::lchown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
    }

    // Parent folders are created first. The result is true only when every byte is written.
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // Applies "<path> <octal mode>", "<path> nobody" or "<path> gone", the path relative to `base`.
    static void change(const QString &base, const QString &what)
    {
        // The first word is the path and the rest says what to do. For
        // "prog/share/MirvoGif_HD/Theme 777" the path is base/prog/share/MirvoGif_HD/Theme and the
        // mode, read as octal, is 0777; "1777" adds the sticky bit. ". 755" names the base itself.
        // A failed QVERIFY here returns only from this helper, but the failure is still recorded
        // for the test.
        const QString path = QDir::cleanPath(base + '/' + what.section(' ', 0, 0));
        const QString how = what.section(' ', 1);
        if (how == "gone")
            QVERIFY(QDir(path).removeRecursively());
        else if (how == "nobody")
            QVERIFY(giveTo(path, how));
        else
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(how.toUInt(nullptr, 8))) == 0);
    }

    // A folder of pictures and texts as installed, with modes as the shell gives them (the umask plays no
    // part).
    static void plantBundle(const QString &folder)
    {
        // The bundle holds one file at the top and one in Theme. Both folders are then forced to
        // 0755.
        QVERIFY(write(folder + "/config.plist", "<plist/>"));
        QVERIFY(write(folder + "/Theme/a.png", "png"));
        for (const QString &dir : {folder, folder + "/Theme"})
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    }

    // Its own window is up, on the test's display.
    static bool programWindowUp()
    {
        // Exit code 0 is taken as a visible window with that name being found. A timeout counts as
        // not up.
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--name", "MirvoGIF HD"});
        return search.waitForFinished(10000) && search.exitCode() == 0;
    }

    // Starts the program at `program` as a user would, with a home and settings of the test's own and no
    // bundle chosen, and waits until its window is up and it has read its first screen's pictures and texts.
    void startProgram(QProcess &run, const QString &program, const QProcessEnvironment &extra = {})
    {
        // The settings file is the test's own. The camera reads a synthetic source, and the
        // keychain service name carries this process id so it is not shared with other runs.
        const QString home = m_dir.filePath("home");
        const QString config = m_dir.filePath("config.ini");
        {
            QSettings s(config, QSettings::IniFormat);
            s.setValue("camera/source", "synthetic");
            s.setValue("keychain/service", QStringLiteral("MirvoGif_HD-test-%1").arg(::getpid()));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With MIRVOGIF_BUNDLE removed, the program makes its own choice of folder.
        env.remove("MIRVOGIF_BUNDLE");
        env.insert("MIRVOGIF_HOME", home);
        env.insert("MIRVOGIF_CONFIG", config);
        // `extra` goes in last, so its values override the inherited ones.
        env.insert(extra);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(program, {});
        QVERIFY(run.waitForStarted());
        // Waits up to 60 s for the window or for the process to end. The check that follows turns
        // an early exit into a failure rather than a hang.
        QTRY_VERIFY_WITH_TIMEOUT(programWindowUp() || run.state() == QProcess::NotRunning, 60000);
        QCOMPARE(run.state(), QProcess::Running);
        QTest::qWait(2000); // the first screen reads its pictures and texts
        // Still running after reading its first screen's resources.
        QCOMPARE(run.state(), QProcess::Running);
    }

private slots:
    // A program in <row>/prog/bin beside <row>/prog/share/MirvoGif_HD, with its source tree at
    // <row>/src/resources, both holding config.plist and Theme/a.png; then `changes` are made. Each folder
    // refused is "<beside or source>|<why>|<what is at fault, relative to the row>"; the start notice names
    // every one.
    void besideTheProgram_data()
    {
        // Each row gives the changes to apply, which folder must be chosen, and the expected
        // refusals in order.
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("chosen"); // "beside", "source" or "none"
        QTest::addColumn<QStringList>("refused");
        const QString b = "prog/share/MirvoGif_HD";
        const QString s = "src/resources";
        const QString others = "another user";
        const QString openFolder = "a folder that others can write to";
        QTest::newRow("the owner's") << QStringList{} << "beside" << QStringList{};
        QTest::newRow("writable by others")
            << QStringList{b + " 777"} << "source" << QStringList{"beside|" + others + "|" + b};
        QTest::newRow("group-writable")
            << QStringList{b + " 775"} << "source" << QStringList{"beside|" + others + "|" + b};
        QTest::newRow("writable by all with the sticky bit")
            << QStringList{b + " 1777"} << "source" << QStringList{"beside|" + others + "|" + b};
        QTest::newRow("a folder in it writable by others")
            << QStringList{b + "/Theme 777"} << "source"
            << QStringList{"beside|" + others + "|" + b + "/Theme"};
        QTest::newRow("a group-writable picture in it")
            << QStringList{b + "/Theme/a.png 664"} << "source"
            << QStringList{"beside|" + others + "|" + b + "/Theme/a.png"};
        QTest::newRow("the program in a folder everyone may write")
            << QStringList{"prog 777"} << "source" << QStringList{"beside|" + openFolder + "|prog"};
        QTest::newRow("the program in a group-writable folder")
            << QStringList{"prog 775"} << "source" << QStringList{"beside|" + openFolder + "|prog"};
        // A folder above the program that everyone may write is accepted with the sticky bit. The
        // bundle folder itself with 1777 is still refused, as the earlier row shows.
        QTest::newRow("the program in a sticky folder everyone may write")
            << QStringList{"prog 1777"} << "beside" << QStringList{};
        QTest::newRow("another user's")
            << QStringList{b + " nobody"} << "source" << QStringList{"beside|" + others + "|" + b};
        QTest::newRow("another user's picture in it")
            << QStringList{b + "/Theme/a.png nobody"} << "source"
            << QStringList{"beside|" + others + "|" + b + "/Theme/a.png"};
        QTest::newRow("the program in another user's folder")
            << QStringList{"prog nobody"} << "source" << QStringList{"beside|a folder of another user|prog"};
        // A missing bundle is no refusal; the choice just moves on to the source tree.
        QTest::newRow("none beside the program") << QStringList{b + " gone"} << "source" << QStringList{};
        // Even when nothing is chosen, the refusal of the bundle beside the program is still
        // reported.
        QTest::newRow("another user's, and no source tree")
            << QStringList{b + " nobody", s + " gone"} << "none" << QStringList{"beside|" + others + "|" + b};
        QTest::newRow("none at all") << QStringList{b + " gone", s + " gone"} << "none" << QStringList{};
        QTest::newRow("none beside, the source tree another user's")
            << QStringList{b + " gone", s + " nobody"} << "none" << QStringList{"source|" + others + "|" + s};
        QTest::newRow("none beside, another user's picture in the source tree")
            << QStringList{b + " gone", s + "/Theme/a.png nobody"} << "none"
            << QStringList{"source|" + others + "|" + s + "/Theme/a.png"};
        QTest::newRow("none beside, the source tree in a folder everyone may write")
            << QStringList{b + " gone", "src 777"} << "none" << QStringList{"source|" + openFolder + "|src"};
        QTest::newRow("none beside, the source tree in a sticky folder everyone may write")
            << QStringList{b + " gone", "src 1777"} << "source" << QStringList{};
        // When both folders are refused, the bundle beside the program is listed first, then the
        // source tree.
        QTest::newRow("refused beside, the source tree another user's")
            << QStringList{b + " 777", s + " nobody"} << "none"
            << QStringList{"beside|" + others + "|" + b, "source|" + others + "|" + s};
    }
    void besideTheProgram()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, chosen);
        QFETCH(QStringList, refused);
        // Only rows that hand files to "nobody" need root.
        if (changes.join(' ').contains("nobody") && !isRoot())
            QSKIP("planting files of another user (nobody) needs root");
        // Each row builds its own tree, named after the data tag with spaces turned to
        // underscores; for example, "none at all" becomes none_at_all.
        const QString row = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        const QString bundle = row + "/prog/share/MirvoGif_HD";
        const QString source = row + "/src/resources";
        QVERIFY(QDir().mkpath(row + "/prog/bin"));
        plantBundle(bundle);
        plantBundle(source);
        // Setting these parents to 0755 removes any effect of the umask, so only the row's own
        // changes make a folder writable by others.
        for (const QString &dir : {row, row + "/prog", row + "/prog/share", row + "/src"})
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        for (const QString &what : changes)
            change(row, what);

        const platform::Bundle::Choice choice = platform::Bundle::choose(row + "/prog/bin", source);
        // The empty string stands for "none", matching a choice with no root.
        const QString expected = chosen == "beside" ? bundle : chosen == "source" ? source : QString();
        QCOMPARE(choice.root, expected);
        QCOMPARE(choice.refused.size(), refused.size());
        const platform::Bundle::Notice notice = platform::Bundle::noticeFor(choice);
        // Refusals are compared in order. Each expected entry is split into which folder was
        // refused, a phrase its description must contain, and the path at fault relative to the
        // row.
        for (qsizetype i = 0; i < refused.size(); ++i) {
            const QStringList expect = refused[i].split('|');
            const platform::Bundle::Refusal &refusal = choice.refused[i];
            QCOMPARE(refusal.folder, expect[0] == "beside" ? bundle : source);
            const QString why =
                platform::TrustedPath::describe(refusal.folder, refusal.problem, refusal.where);
            QVERIFY2(why.startsWith(refusal.folder) && why.contains(expect[1]), qPrintable(why));
            // `where` is an absolute path inside the row.
            QCOMPARE(refusal.where, row + '/' + expect[2]);
            // Every refusal's full description must appear in the notice text.
            QVERIFY2(notice.message.contains(why), qPrintable(notice.message));
        }
        // Said at start: a folder refused, even with another one used, and no folder at all.
        if (chosen == "none") {
            QCOMPARE(notice.title, QString("Pictures and texts missing"));
            QVERIFY2(notice.message.startsWith("MirvoGIF HD has no pictures or texts to show: "),
                     qPrintable(notice.message));
        } else if (!refused.isEmpty()) {
            QCOMPARE(notice.title, QString("Pictures and texts set aside"));
            QVERIFY2(notice.message.startsWith("MirvoGIF HD shows the pictures and texts in " + expected +
                                               " instead: "),
                     qPrintable(notice.message));
        } else {
            QCOMPARE(notice.title, QString());
        }
    }

    // A link inside the bundle beside the program, <row>/prog/share/MirvoGif_HD/Theme/link, to `target`
    // (relative to the row, or as the link holds it when it starts with "./" or "../"). Beside the row's
    // program: elsewhere/ (the owner's: mine.png, folder/x.png, theirs.png and theirfolder/ of another user,
    // mixed/ holding another user's x.png), open/ everyone may write (x.png), sticky/ everyone may write with
    // the sticky bit (empty).
    void linksInTheBundle_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason"); // empty: the bundle is used
        QTest::addColumn<QString>("fault");  // relative to the row
        QTest::newRow("to the owner's picture elsewhere") << "elsewhere/mine.png"
                                                          << ""
                                                          << "";
        QTest::newRow("to the owner's folder elsewhere") << "elsewhere/folder"
                                                         << ""
                                                         << "";
        // A relative link, resolved from Theme, to a file inside the bundle.
        QTest::newRow("to a file in the bundle") << "../config.plist"
                                                 << ""
                                                 << "";
        // A link to its own folder, which stays inside the bundle and is accepted.
        QTest::newRow("to the folder it is in") << "."
                                                << ""
                                                << "";
        QTest::newRow("to another user's picture") << "elsewhere/theirs.png"
                                                   << "another user"
                                                   << "elsewhere/theirs.png";
        QTest::newRow("to another user's folder") << "elsewhere/theirfolder"
                                                  << "another user"
                                                  << "elsewhere/theirfolder";
        QTest::newRow("to the owner's folder holding another user's picture") << "elsewhere/mixed"
                                                                              << "another user"
                                                                              << "elsewhere/mixed/x.png";
        QTest::newRow("to a picture in a folder everyone may write") << "open/x.png"
                                                                     << "a folder that others can write to"
                                                                     << "open";
        // As a link target, a sticky folder everyone may write is refused, unlike a sticky folder
        // above the program.
        QTest::newRow("to a sticky folder everyone may write") << "sticky"
                                                               << "another user"
                                                               << "sticky";
        // A link whose target does not exist yet is blamed on the link itself.
        QTest::newRow("to nothing yet, in a sticky folder") << "sticky/later.png"
                                                            << "a link to something missing"
                                                            << "prog/share/MirvoGif_HD/Theme/link";
        // A link to itself cannot be resolved, and the fault is the link.
        QTest::newRow("to itself") << "./link"
                                   << "cannot be looked at"
                                   << "prog/share/MirvoGif_HD/Theme/link";
    }
    void linksInTheBundle()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(QString, fault);
        if (!isRoot())
            QSKIP("planting files of another user (nobody) needs root");
        const QString row = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        const QString bundle = row + "/prog/share/MirvoGif_HD";
        QVERIFY(QDir().mkpath(row + "/prog/bin"));
        plantBundle(bundle);
        for (const QString &file : {"elsewhere/mine.png", "elsewhere/folder/x.png", "elsewhere/theirs.png",
                                    "elsewhere/theirfolder/x.png", "elsewhere/mixed/x.png", "open/x.png"})
            QVERIFY(write(row + '/' + file, "png"));
        QVERIFY(QDir().mkpath(row + "/sticky"));
        // "." is the row itself. "open" becomes writable by all, "sticky" becomes writable by all
        // with the sticky bit, and three entries are given to "nobody".
        for (const QString &what :
             {". 755", "prog 755", "prog/share 755", "elsewhere 755", "elsewhere/folder 755",
              "elsewhere/mixed 755", "open 777", "sticky 1777", "elsewhere/theirs.png nobody",
              "elsewhere/theirfolder nobody", "elsewhere/mixed/x.png nobody"})
            change(row, what);
        const QString link = bundle + "/Theme/link";
        // Targets starting with '.' keep their relative text, so they resolve from Theme. Other
        // targets are made absolute under the row.
        QVERIFY(QFile::link(target.startsWith('.') ? target : row + '/' + target, link));

        // The source-tree path does not exist, so a refused bundle leaves no folder chosen.
        const platform::Bundle::Choice choice = platform::Bundle::choose(row + "/prog/bin", row + "/none");
        if (reason.isEmpty()) {
            QCOMPARE(choice.root, bundle);
            QVERIFY(choice.refused.isEmpty());
            return;
        }
        QCOMPARE(choice.root, QString());
        QCOMPARE(choice.refused.size(), 1);
        const QString why =
            platform::TrustedPath::describe(bundle, choice.refused[0].problem, choice.refused[0].where);
        QVERIFY2(why.startsWith(bundle) && why.contains(reason), qPrintable(why));
        QCOMPARE(choice.refused[0].where, row + '/' + fault);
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
        // The guard runs on every exit, including a failed QCOMPARE. It puts the variable back and
        // recomputes the cached choice for later tests.
        auto restore = qScopeGuard([saved] {
            qputenv("MIRVOGIF_BUNDLE", saved);
            platform::Bundle::reset();
        });
        const QString chosen = m_dir.filePath("chosen");
        QVERIFY(write(chosen + "/config.plist", "<plist/>"));
        // The chosen folder is writable by all and, as root, owned by "nobody", yet it must not be
        // refused, since the user chose it.
        QVERIFY(::chmod(QFile::encodeName(chosen).constData(), 0777) == 0);
        if (isRoot())
            QVERIFY(giveTo(chosen, "nobody"));
        if (set)
            qputenv("MIRVOGIF_BUNDLE", chosen.toUtf8());
        else
            qunsetenv("MIRVOGIF_BUNDLE");
        // reset drops the cached choice, so root() reads the variable again.
        platform::Bundle::reset();
        QCOMPARE(platform::Bundle::root(), set ? chosen : QStringLiteral(MIRVO_SOURCE_RESOURCES));
        QCOMPARE(platform::Bundle::startNotice().title, QString());
        // path joins the root, the name and the extension into a file path.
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
        // The copy keeps the original's permissions, so it can still be run.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(MIRVO_PROGRAM)));
        // Their bundle: a copy of the program's own.
        QDirIterator it(MIRVO_SOURCE_RESOURCES, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            // Stripping the source root from each path keeps its relative place, so
            // <source>/Theme/a.png becomes <theirs>/Theme/a.png.
            QVERIFY(write(theirs + from.mid(qsizetype(strlen(MIRVO_SOURCE_RESOURCES))), [&] {
                QFile f(from);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }()));
        }
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(open + "/bin").constData(), 0777) == 0);
        QStringList folders{theirs};
        // Every entry in the copied bundle is given to "nobody", and each folder is added to the
        // watch list.
        for (QDirIterator d(theirs, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             d.hasNext();) {
            const QString path = d.next();
            QVERIFY(giveTo(path, "nobody"));
            if (d.fileInfo().isDir())
                folders << path;
        }
        // The bundle folder and its parent share folder are given away last, after their contents.
        QVERIFY(giveTo(theirs, "nobody"));
        QVERIFY(giveTo(open + "/share", "nobody"));

        mirvotest::OpenWatch watch(folders);
        QVERIFY(watch.isWatching());
        QProcess run;
        // The guard kills the program on any exit from this test.
        auto stop = qScopeGuard([&run] {
            run.kill();
            run.waitForFinished(10000);
        });
        startProgram(run, program);
        // A failed check inside startProgram returns only from that helper, so the test stops here
        // instead.
        if (QTest::currentTestFailed())
            return;
        const QStringList read = watch.opened();
        QVERIFY2(read.isEmpty(), qPrintable("read from another user's bundle: " + read.join(", ")));
    }

    // A copy of the program in a folder everyone may write with the sticky bit, as the system's temporary
    // folder is, where another user put a qt.conf that names their plugins, or plugins of their own. Their
    // plugins leave a mark when loaded: the platform (xcb) in <row>/theirs/platforms, and a platform theme
    // for the desktop (one that Qt has no theme of its own for) in <row>/platformthemes. Started with the
    // scale set by hand, the program makes no application before its own to measure the screen.
    void qtReadsNothingBesideTheProgram_data()
    {
        QTest::addColumn<QString>("qtConf"); // empty: none
        QTest::addColumn<QString>("scale");  // empty: unset
        QTest::newRow("a qt.conf naming their plugins") << "[Paths]\nPlugins=theirs\n"
                                                        << "";
        QTest::newRow("their plugins beside the program") << ""
                                                          << "";
        QTest::newRow("their plugins beside the program, the scale set by hand") << ""
                                                                                 << "1";
    }
    void qtReadsNothingBesideTheProgram()
    {
        QFETCH(QString, qtConf);
        QFETCH(QString, scale);
        if (!isRoot())
            QSKIP("planting files of another user (nobody) needs root");
        const QString row = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        const QString program = row + "/MirvoGif_HD";
        QVERIFY(QDir().mkpath(row));
        QVERIFY(QFile::copy(MIRVO_PROGRAM, program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(MIRVO_PROGRAM)));
        // Writable by all with the sticky bit, like the system's temporary folder.
        QVERIFY(::chmod(QFile::encodeName(row).constData(), 01777) == 0);
        QVERIFY(QDir().mkpath(row + "/theirs/platforms"));
        QVERIFY(QDir().mkpath(row + "/platformthemes"));
        // Their platform plugin carries the file name of the real one, so a lookup in
        // theirs/platforms would find it.
        QVERIFY(QFile::copy(MIRVO_MARK_PLATFORM_PLUGIN, row + "/theirs/platforms/libqxcb.so"));
        QVERIFY(QFile::copy(MIRVO_MARK_THEME_PLUGIN, row + "/platformthemes/libmirvomark.so"));
        if (!qtConf.isEmpty())
            QVERIFY(write(row + "/qt.conf", qtConf.toUtf8()));
        QStringList folders{row};
        // Everything in the row except the program copy goes to "nobody", and each folder is
        // watched.
        for (QDirIterator d(row, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             d.hasNext();) {
            const QString path = d.next();
            if (path == program)
                continue;
            QVERIFY(giveTo(path, "nobody"));
            if (d.fileInfo().isDir())
                folders << path;
        }
        mirvotest::OpenWatch watch(folders);
        QVERIFY(watch.isWatching());

        const QString mark = m_dir.filePath("mark");
        QFile::remove(mark);
        QProcessEnvironment env;
        env.insert("MIRVO_MARK_FILE", mark);
        env.insert("XDG_CURRENT_DESKTOP", "MirvoMark");
        if (!scale.isEmpty())
            env.insert("QT_SCALE_FACTOR", scale);
        QProcess run;
        auto stop = qScopeGuard([&run] {
            run.kill();
            run.waitForFinished(10000);
        });
        startProgram(run, program, env);
        QFile marked(mark);
        // Their plugin writes the mark file when it is loaded. The failure message shows what it
        // wrote.
        QVERIFY2(!marked.exists(),
                 qPrintable("their plugin was loaded: " +
                            (marked.open(QIODevice::ReadOnly) ? marked.readAll() : QByteArray())));
        if (QTest::currentTestFailed())
            return;
        // Its own platform, and nothing from its folder but itself.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(run.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QStringList plugins; // the mapped files of plugins and of the program's folder
        // Each line's path starts at its first '/'. Only lines under a plugins folder or inside
        // the row are kept.
        for (const QString &line : QString::fromUtf8(maps.readAll()).split('\n'))
            if (line.contains("/plugins/") || line.contains(row))
                plugins << line.mid(line.indexOf('/'));
        plugins.removeDuplicates();
        const QString ownPlatform =
            QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).canonicalPath() + "/platforms/libqxcb.so";
        QVERIFY2(plugins.contains(ownPlatform), qPrintable(plugins.join('\n')));
        // The only files mapped from the row may be the program itself.
        QVERIFY2(plugins.filter(row).size() == plugins.filter(program).size(),
                 qPrintable(plugins.join('\n')));
        QStringList read = watch.opened();
        // The watch reports entries by file name; the program opening its own file is expected.
        read.removeAll(QFileInfo(program).fileName());
        QVERIFY2(read.isEmpty(), qPrintable("read beside the program: " + read.join(", ")));
    }
};

MIRVO_TEST_MAIN(TestBundle)
#include "tst_bundle.moc"
