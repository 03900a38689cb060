#include "support/TestEnv.h"

#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

// Not linked with Qt WebEngine, as the program is not: the engine comes only with the first page.
class TestWebPage : public QObject {
    Q_OBJECT

    static bool engineMapped()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
    }

    QTemporaryDir m_dir;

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
        QVERIFY(finished.wait(30000));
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
        QVERIFY(finished.wait(30000));
        QVERIFY(view->webView());
        platform::Window::dismiss(window);
        QVERIFY(!view->webView());
        delete window;
        platform::Window::setMain(nullptr);
    }
};

MIRVO_TEST_MAIN(TestWebPage)
#include "tst_webpage.moc"
