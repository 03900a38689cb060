#include "support/OpenWatch.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "platform/core/QtPlugins.h"
#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Not linked with Qt WebEngine, as the program is not: the engine comes only with the first page.
class TestWebPage : public QObject {
    Q_OBJECT

    static bool engineMapped()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
    }

    QTemporaryDir m_dir;

    // The first button under `root` called `name`, depth first, and where it is reported. The engine's
    // interfaces come from a library whose type information the sanitizer cannot see.
    __attribute__((no_sanitize("vptr"))) static QRect findButton(QAccessibleInterface *root,
                                                                 const QString &name, int depth = 0)
    {
        if (!root || depth > 30)
            return {};
        if (root->text(QAccessible::Name) == name && root->role() == QAccessible::Button)
            return root->rect();
        for (int i = 0; i < root->childCount(); ++i)
            if (const QRect found = findButton(root->child(i), name, depth + 1); !found.isNull())
                return found;
        return {};
    }

    // The real module copied to `name` under the test's folder, with these modes, as the shell gives them
    // (the umask plays no part); `folderOwner` and `fileOwner` other than root hand them to that user.
    QString plant(const QString &name, mode_t folderMode, mode_t fileMode, const char *folderOwner = "root",
                  const char *fileOwner = "root")
    {
        const QString path = m_dir.filePath(name);
        const QFileInfo info(path);
        QDir().mkpath(info.path());
        QFile::copy(MIRVO_WEBENGINE_MODULE, path);
        ::chmod(QFile::encodeName(info.path()).constData(), folderMode);
        ::chmod(QFile::encodeName(path).constData(), fileMode);
        giveTo(info.path(), folderOwner);
        giveTo(path, fileOwner);
        return path;
    }
    // A link at `name` to `target`, made by `owner`.
    QString link(const QString &name, const QString &target, mode_t folderMode, const char *owner = "root")
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), folderMode);
        QFile::link(target, path);
        giveTo(path, owner);
        return path;
    }
    static void giveTo(const QString &path, const char *user)
    {
        const passwd *pw = ::getpwnam(user);
        if (pw && ::geteuid() == 0)
            QVERIFY(::lchown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0);
    }

    // Run as a child by flippedLinkNeverLoadsAnotherUsersModule: the module can be loaded once a process.
    // Prints what the first page showed and where the module came from, and ends without tearing down.
    static void reportModuleLoadIfAsked()
    {
        const QString module = qEnvironmentVariable("MIRVO_LOAD_MODULE_CHILD");
        if (module.isEmpty())
            return;
        platform::WebPageView::setEngineModule(module);
        platform::WebPageView view;
        const auto *message = view.findChild<QLabel *>();
        QByteArray out =
            view.webView() ? "page\n" : "message " + (message ? message->text().toUtf8() : "") + "\n";
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (maps.open(QIODevice::ReadOnly))
            for (const QByteArray &line : maps.readAll().split('\n'))
                if (line.contains("libmirvo_webengine"))
                    out += "mapped " + line.mid(line.indexOf('/')) + "\n";
        ::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        ::fflush(stdout);
        ::_exit(0);
    }

public:
    TestWebPage() { reportModuleLoadIfAsked(); }

private slots:
    void init()
    {
        // Loaded after the application was made, the engine must still find what it needs set up, and
        // setting it up must not ask Qt for what it accepts only before the application exists.
        QTest::failOnWarning(QRegularExpression("initialized from a plugin|AA_ShareOpenGLContexts|"
                                                "must be set before|sharing is not set up"));
    }

    void unusableModuleIsSaidInThePagesPlace_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("asAnotherUser");
        const QString mine = plant("mine/libmirvo_webengine.so", 0755, 0644);
        QTest::newRow("missing") << m_dir.filePath("missing/libmirvo_webengine.so") << "missing" << false;
        QTest::newRow("not a library") << m_dir.filePath("libmirvo_webengine.so") << "not a valid" << false;
        // The real module, planted where someone else could have put it.
        QTest::newRow("in a folder others can write") << plant("open/libmirvo_webengine.so", 0777, 0644)
                                                      << "a folder that others can write to" << false;
        QTest::newRow("in a group-writable folder") << plant("group/libmirvo_webengine.so", 0775, 0644)
                                                    << "a folder that others can write to" << false;
        QTest::newRow("writable by others")
            << plant("own/libmirvo_webengine.so", 0755, 0666) << "another user" << false;
        QTest::newRow("group-writable")
            << plant("groupfile/libmirvo_webengine.so", 0755, 0664) << "another user" << false;
        QTest::newRow("a link in a group-writable folder to the real module")
            << link("grouplink/lib", QFileInfo(mine).path(), 0775) + "/libmirvo_webengine.so"
            << "a folder that others can write to" << false;
        QTest::newRow("another user's")
            << plant("theirs/libmirvo_webengine.so", 0755, 0644, "root", "nobody") << "another user" << true;
        QTest::newRow("in another user's folder")
            << plant("theirfolder/libmirvo_webengine.so", 0755, 0644, "nobody") << "a folder of another user"
            << true;
        QTest::newRow("a link to another user's module")
            << link("tothem/libmirvo_webengine.so",
                    plant("theirs2/libmirvo_webengine.so", 0755, 0644, "nobody", "nobody"), 0755)
            << "a folder of another user" << true;
        QTest::newRow("another user's link in a sticky folder")
            << link("sticky/libmirvo_webengine.so", mine, 01777, "nobody") << "another user" << true;
    }

    // Each row in a process of its own: a module that one row wrongly loads stays loaded for every later row.
    void unusableModuleIsSaidInThePagesPlace()
    {
        QFETCH(QString, module);
        QFETCH(QString, reason);
        QFETCH(bool, asAnotherUser);
        if (asAnotherUser && ::geteuid() != 0)
            QSKIP("planting files of another user (nobody) needs root");
        if (!mirvotest::isChildForOneRow()) {
            QByteArray output;
            QVERIFY2(mirvotest::runRowAlone(&output), output.constData());
            return;
        }
        QFile junk(m_dir.filePath("libmirvo_webengine.so"));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("<html>not a library</html>") > 0);
        junk.close();
        platform::WebPageView::setEngineModule(module);
        auto restore = qScopeGuard([] { platform::WebPageView::setEngineModule(MIRVO_WEBENGINE_MODULE); });

        platform::WebPageView view;
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *message = view.findChild<QLabel *>();
        QVERIFY(message && message->isVisible());
        QVERIFY2(message->text().startsWith("The web page cannot be shown: "), qPrintable(message->text()));
        QVERIFY2(message->text().contains(reason), qPrintable(message->text()));
        QVERIFY2(message->text().contains(module), qPrintable(message->text()));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QVERIFY(!view.webView());

        // A load ends as a failed page would, after the caller has returned, and only once.
        QSignalSpy finished(&view, &platform::WebPageView::loadFinished);
        QSignalSpy started(&view, &platform::WebPageView::loadStarted);
        const QUrl page("data:text/html,<p>hello</p>");
        view.load(page);
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(view.url(), page);
        QVERIFY(!view.isLoading());
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 0);
        QVERIFY(!engineMapped());
    }

    // Another user flips a link on the module's way between the real module's folder and their own while
    // the program loads it: whatever the check saw must be what is loaded. Each load is a child process.
    void flippedLinkNeverLoadsAnotherUsersModule_data()
    {
        QTest::addColumn<int>("linkFolderMode");
        QTest::newRow("link in the owner's folder") << 0755;
        QTest::newRow("link in a group-writable folder") << 0775;
    }
    void flippedLinkNeverLoadsAnotherUsersModule()
    {
        QFETCH(int, linkFolderMode);
        if (::geteuid() != 0)
            QSKIP("planting files of another user (nobody) needs root");
        const QString base = QStringLiteral("race%1").arg(linkFolderMode, 0, 8);
        const QString mine = QFileInfo(plant(base + "/mine/libmirvo_webengine.so", 0755, 0644)).path();
        const QString theirs =
            QFileInfo(plant(base + "/theirs/libmirvo_webengine.so", 0755, 0644, "nobody", "nobody")).path();
        const QString links = m_dir.filePath(base + "/links");
        QVERIFY(QDir().mkpath(links));
        QVERIFY(::chmod(QFile::encodeName(links).constData(), mode_t(linkFolderMode)) == 0);
        const QByteArray lib = QFile::encodeName(links + "/lib");
        const QByteArray next = lib + ".next";
        QVERIFY(::symlink(QFile::encodeName(mine).constData(), lib.constData()) == 0);

        std::atomic<bool> stop{false};
        std::thread flipper([&] {
            for (bool toTheirs = true; !stop; toTheirs = !toTheirs) {
                const QByteArray target = QFile::encodeName(toTheirs ? theirs : mine);
                ::unlink(next.constData());
                if (::symlink(target.constData(), next.constData()) == 0)
                    ::rename(next.constData(), lib.constData()); // at once: never no link
            }
        });
        auto joined = qScopeGuard([&] {
            stop = true;
            flipper.join();
        });

        const QString module = links + "/lib/libmirvo_webengine.so";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MIRVO_LOAD_MODULE_CHILD", module);
        int pages = 0, refusals = 0;
        QElapsedTimer clock;
        clock.start();
        constexpr int kLoads = 24;
        for (int i = 0; i < kLoads && clock.elapsed() < 120000; ++i) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(60000));
            const QString out = QString::fromUtf8(child.readAllStandardOutput());
            QVERIFY2(child.exitCode() == 0, qPrintable(out + child.readAllStandardError()));
            QVERIFY2(!out.contains("mapped " + theirs),
                     qPrintable("another user's module was loaded:\n" + out));
            if (out.startsWith("page\n")) {
                QVERIFY2(out.contains("mapped " + mine + "/libmirvo_webengine.so"), qPrintable(out));
                ++pages;
                continue;
            }
            // The page says why, naming what it found on the way.
            QVERIFY2(out.startsWith("message The web page cannot be shown: " + module), qPrintable(out));
            QVERIFY2(!out.contains("mapped "), qPrintable(out));
            if (linkFolderMode == 0755)
                QVERIFY2(out.contains("a folder of another user (" + theirs + ")"), qPrintable(out));
            else
                QVERIFY2(out.contains("a folder that others can write to (" + links + ")"), qPrintable(out));
            ++refusals;
        }
        QVERIFY2(pages + refusals >= 8, "too few loads in the time given");
        if (linkFolderMode == 0755) {
            // Both ends of the link were met, or the flipping proved nothing.
            QVERIFY2(pages > 0 && refusals > 0,
                     qPrintable(QString("%1 pages, %2 refusals").arg(pages).arg(refusals)));
        } else {
            QCOMPARE(pages, 0);
        }
    }

    // A copy of this program in a folder everyone may write with the sticky bit, as the system's temporary
    // folder is, where another user put a Widevine library that leaves a mark when loaded. A page that asks
    // for Widevine gets none, and nothing beside the program is opened.
    void pageAskingForWidevineLoadsNothingBesideTheProgram()
    {
        if (!mirvotest::isChildForOneRow()) {
            if (::geteuid() != 0)
                QSKIP("planting files of another user (nobody) needs root");
            const QString open = m_dir.filePath("widevine");
            const QString copy = open + "/tst_webpage";
            QVERIFY(QDir().mkpath(open));
            QVERIFY(::chmod(QFile::encodeName(open).constData(), 01777) == 0);
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
            QVERIFY(QFile::setPermissions(copy, QFile::permissions(QCoreApplication::applicationFilePath())));
            QVERIFY(QFile::copy(MIRVO_MARK_PLUGIN, open + "/libwidevinecdm.so"));
            giveTo(open + "/libwidevinecdm.so", "nobody");
            mirvotest::OpenWatch watch({open});
            QVERIFY(watch.isWatching());
            const QString mark = m_dir.filePath("widevine-mark");
            qputenv("MIRVO_MARK_FILE", QFile::encodeName(mark));
            auto unmark = qScopeGuard([] { qunsetenv("MIRVO_MARK_FILE"); });

            QByteArray output;
            QVERIFY2(mirvotest::runRowAlone(&output, copy), output.constData());
            QVERIFY2(!QFile::exists(mark), "another user's Widevine library was loaded");
            QStringList opened = watch.opened();
            opened.removeAll(QFileInfo(copy).fileName());
            QVERIFY2(opened.isEmpty(), qPrintable("opened beside the program: " + opened.join(", ")));
            return;
        }
        platform::keepTheWebEngineOutOfTheProgramsFolder(); // as the program does at start
        // Served from 127.0.0.1, where a page may ask for Widevine.
        mirvotest::PeerProcess peer("plain_peer.py");
        QString error;
        QVERIFY2(peer.start(&error), qPrintable(error));
        peer.script(QJsonObject{
            {"path", "/widevine"},
            {"content_type", "text/html"},
            {"body", "<script>navigator.requestMediaKeySystemAccess('com.widevine.alpha', [{initDataTypes: "
                     "['cenc'], videoCapabilities: [{contentType: 'video/mp4; codecs=\"avc1.42E01E\"'}]}])"
                     ".then(access => access.createMediaKeys().then(() => 'keys', () => 'no-keys'),"
                     " () => 'no-widevine').then(answer => { location.href = 'mirvo-answer:' + answer; });"
                     "</script>"}});
        platform::WebPageView view;
        QVERIFY(view.webView());
        view.setCallbackPrefix("mirvo-answer:");
        QSignalSpy answered(&view, &platform::WebPageView::callbackReached);
        view.load(peer.url("/widevine"));
        QVERIFY(answered.wait(mirvotest::kFirstWebPageMs));
        QCOMPARE(answered.first().first().toUrl(), QUrl("mirvo-answer:no-widevine"));
    }

    void engineLoadsWithTheFirstPage()
    {
        QVERIFY2(!engineMapped(), "the web engine is loaded before any page is made");
        QWidget window;
        window.resize(400, 500);
        auto *view = new platform::WebPageView(&window);
        view->setGeometry(20, 20, 360, 460);
        QVERIFY(engineMapped());
        QVERIFY(view->webView());
        QVERIFY(!view->findChild<QLabel *>("webPageUnavailable"));
        window.show();
        QSignalSpy finished(view, &platform::WebPageView::loadFinished);
        view->load(QUrl("data:text/html,<title>Sign in</title><form><input name=user></form>"));
        QVERIFY(finished.wait(mirvotest::kFirstWebPageMs));
        QCOMPARE(finished.first().first().toBool(), true);
        // The engine's view fills the page view.
        const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        const auto web = std::find_if(children.begin(), children.end(),
                                      [](QWidget *w) { return w->inherits("QWebEngineView"); });
        QVERIFY(web != children.end());
        QVERIFY((*web)->isVisible());
        QCOMPARE((*web)->geometry(), QRect(0, 0, 360, 460));
    }

    // Drawn scaled down, the window shows its pages in windows of their own that its host owns. The host
    // goes first when the program ends (the window is taken out of it), and the page must not go twice.
    void pageInAWindowOfItsOwnMayLoseItsHostFirst()
    {
        platform::Window::setShrinkFactor(0.75);
        auto unshrink = qScopeGuard([] { platform::Window::setShrinkFactor(1.0); });
        auto *window = new QWidget;
        window->resize(platform::Window::kWidth, platform::Window::kHeight);
        platform::Window::setMain(window);
        platform::Window::show(window);
        QVERIFY(platform::Window::host() != window);
        auto *view = new platform::WebPageView(window);
        view->setGeometry(20, 20, 360, 460);
        QSignalSpy finished(view, &platform::WebPageView::loadFinished);
        view->load(QUrl("data:text/html,<p>hello</p>"));
        QVERIFY(finished.wait(mirvotest::kFirstWebPageMs));
        QVERIFY(view->webView());
        platform::Window::dismiss(window);
        QVERIFY(!view->webView());
        delete window;
        platform::Window::setMain(nullptr);
    }

    // A page's controls are reported where they are drawn, also after the widgets around the view moved
    // it on screen, as a presenter does when it sets a sheet's frame.
    void pageControlsAreReportedWhereTheyAreDrawn()
    {
        QAccessible::setActive(true);
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        QWidget window;
        window.resize(500, 700);
        auto *sheet = new QWidget(&window);
        sheet->setGeometry(20, 202, 400, 400);
        auto *view = new platform::WebPageView(sheet);
        view->setGeometry(0, 0, 400, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy finished(view, &platform::WebPageView::loadFinished);
        view->load(QUrl("data:text/html,<body style='margin:0'><button style='position:absolute;left:50px;"
                        "top:60px;width:120px;height:40px'>Sign in</button></body>"));
        QVERIFY(finished.wait(mirvotest::kFirstWebPageMs));
        const auto button = [view] {
            return findButton(QAccessible::queryAccessibleInterface(view), "Sign in");
        };
        const auto drawnAt = [view] { return QRect(view->mapToGlobal(QPoint(50, 60)), QSize(120, 40)); };
        QTRY_COMPARE_WITH_TIMEOUT(button(), drawnAt(), 20000);

        sheet->move(20, 212);
        QTRY_COMPARE_WITH_TIMEOUT(button(), drawnAt(), 10000);
    }
};

MIRVO_TEST_MAIN(TestWebPage)
#include "tst_webpage.moc"
