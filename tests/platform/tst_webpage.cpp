#include "support/TestEnv.h"

#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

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

    QString plant(const QString &name, mode_t folderMode, mode_t fileMode)
    {
        const QString path = m_dir.filePath(name);
        const QFileInfo info(path);
        QDir().mkpath(info.path());
        QFile::copy(MIRVO_WEBENGINE_MODULE, path);
        // Modes as the shell gives them: the umask plays no part.
        ::chmod(QFile::encodeName(info.path()).constData(), folderMode);
        ::chmod(QFile::encodeName(path).constData(), fileMode);
        return path;
    }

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
        QTest::newRow("missing") << m_dir.filePath("missing/libmirvo_webengine.so") << "missing";
        QTest::newRow("not a library") << m_dir.filePath("libmirvo_webengine.so") << "not a valid";
        // The real module, planted where someone else could have put it.
        QTest::newRow("in a folder others can write")
            << plant("open/libmirvo_webengine.so", 0777, 0644) << "a folder that others can write to";
        QTest::newRow("writable by others")
            << plant("own/libmirvo_webengine.so", 0755, 0666) << "another user";
    }

    void unusableModuleIsSaidInThePagesPlace()
    {
        QFETCH(QString, module);
        QFETCH(QString, reason);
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
