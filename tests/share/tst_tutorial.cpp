#include "networks/PageKeys.h"
#include "share/ShareFixtures.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "platform/ui/ImageButton.h"
#include "platform/ui/WebPageView.h"
#include "share/hub/SimpleWebViewController.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace sharetest;

// The tutorial page in a view of its own, with its second step as the callback.
struct TutorialPage {
    explicit TutorialPage(const mirvotest::PeerProcess &peer)
        : callback(peer.url("/tutorial/step2.html").toString()),
          caught(&view, &platform::WebPageView::callbackReached)
    {
        view.resize(320, 400);
        view.show();
        view.setCallbackPrefix(callback);
        view.load(peer.url("/tutorial.html"));
    }
    bool loaded() { return finished.wait(mirvotest::kFirstWebPageMs); }
    void run(const QString &script) { view.webView()->page()->runJavaScript(script); }

    platform::WebPageView view;
    const QString callback;
    QSignalSpy finished{&view, &platform::WebPageView::loadFinished};
    QSignalSpy caught;
};

// The tutorial page opened from the share screen's row and loaded; null when it did not open or load.
SimpleWebViewController *openTutorial(Stage &stage)
{
    ShareGifViewController *share = stage.openShare();
    QTest::mouseClick(share->shareTableView->cellWidget(1, 2), Qt::LeftButton);
    auto *nav = share->navigationController();
    auto *page = qobject_cast<SimpleWebViewController *>(nav->topViewController());
    QSignalSpy loaded(page ? page->mWebView : nullptr, &platform::WebPageView::loadFinished);
    if (!page || !loaded.wait(mirvotest::kFirstWebPageMs) ||
        !QTest::qWaitFor([nav] { return !nav->isTransitioning(); }))
        return nullptr;
    return page;
}

// The tutorial page on a stage, as a row of addKeyWalkRows() shows it (see startKeyWalkRow); no page when the
// row ran elsewhere or the page did not open.
struct TutorialRow {
    Stage stage;
    logintest::KeyWalkRow row = logintest::startKeyWalkRow(stage);
    SimpleWebViewController *page = row.ranElsewhere ? nullptr : openTutorial(stage);
    platform::NavigationController *nav = page ? page->navigationController() : nullptr;
};

class TestTutorial : public QObject {
    Q_OBJECT
    mirvotest::PeerProcess peer{"ad_peer.py"};

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(peer.start(&error), qPrintable(error));
        mirvotest::TestEnv::instance().setConfig("maker/tutorialPage", peer.url("/tutorial.html").toString());
        registerNetworks();
    }

    void tutorialRowShowsThePageAndBackPops()
    {
        Stage stage;
        ShareGifViewController *share = stage.openShare();
        QTest::mouseClick(share->shareTableView->cellWidget(1, 2), Qt::LeftButton);
        auto *nav = share->navigationController();
        auto *page = qobject_cast<SimpleWebViewController *>(nav->topViewController());
        QVERIFY(page);
        QCOMPARE(page->mWebView->geometry(), QRect(115, 120, 320, 407));
        QSignalSpy loaded(page->mWebView, &platform::WebPageView::loadFinished);
        QVERIFY(loaded.wait(mirvotest::kFirstWebPageMs));
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(peer.requests("/tutorial.html").size(), 1);
        QTest::mouseClick(page->backBtn, Qt::LeftButton);
        QTRY_COMPARE(nav->topViewController(), share);
    }

    // The page by keys from its screen's Back and back, and Escape steps back from it; with the window at
    // full size and shrunk, also with a screen reader listening.
    void pageByKeys_data() { logintest::addKeyWalkRows(); }
    void pageByKeys()
    {
        TutorialRow on;
        if (on.row.ranElsewhere)
            return;
        QVERIFY(on.page);
        const QString error =
            logintest::walkPageByKeys(on.page->mWebView, {"next"}, platform::L("Back"), on.row.heard.get());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY(on.nav->topViewController() != on.page); // Escape stepped back
    }

    // A key the page leaves unused (Enter with nothing in the page focused) goes to the window under it, but
    // is not the keyboard's there: Back, which had the focus before the page, is not pressed. Also shrunk,
    // where the page lies in a window of its own, and with a screen reader's bridge delivering keys again.
    void keysThePageLeavesDoNothingUnderIt_data() { logintest::addKeyWalkRows(); }
    void keysThePageLeavesDoNothingUnderIt()
    {
        TutorialRow on;
        if (on.row.ranElsewhere)
            return;
        QVERIFY(on.page);
        // The engine's first start leaves no window active on a display without a window manager.
        QVERIFY(mirvotest::activateWindow(platform::Window::host()));
        QVERIFY(mirvotest::tabTo(platform::L("Back")));
        QWebEngineView *view = on.page->mWebView->webView();
        QVERIFY(mirvotest::activateWindow(view->window()));
        QWidget *surface = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(surface->width() / 2, surface->height() - 8));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return logintest::runScript(on.page->mWebView,
                                            "document.hasFocus() && document.activeElement === document.body")
                    .toBool();
            },
            10000));
        mirvotest::press(Qt::Key_Return);
        QTest::qWait(500);
        QVERIFY(on.nav->topViewController() == on.page); // Back not pressed
    }

    // The first navigation to the callback address is reported and never loaded.
    void callbackIsCaughtBeforeLoading()
    {
        TutorialPage page(peer);
        QVERIFY(page.loaded());
        page.run("document.getElementById('next').click()");
        QVERIFY(page.caught.wait(10000));
        QCOMPARE(page.caught.first().first().toUrl().toString(), page.callback);
        page.run("location.href = '" + page.callback + "?again=1'");
        QTest::qWait(500);
        QCOMPARE(page.caught.size(), 1);
        QVERIFY(peer.requests("/tutorial/step2.html").isEmpty());
    }

    // A frame of another origin that sends itself to the callback ends nothing; the page itself still does.
    void callbackFromASubframeIsNotReported()
    {
        TutorialPage page(peer);
        QVERIFY(page.loaded());
        const QString frame = "<script>location.href = '" + page.callback + "#access_token=forged'</script>";
        page.run("var f = document.createElement('iframe');"
                 "f.src = 'data:text/html,' + encodeURIComponent(\"" +
                 frame +
                 "\");"
                 "document.body.appendChild(f);");
        QTest::qWait(1500);
        QCOMPARE(page.caught.size(), 0);
        QVERIFY(peer.requests("/tutorial/step2.html").isEmpty());

        page.run("document.getElementById('next').click()");
        QVERIFY(page.caught.wait(10000));
        QCOMPARE(page.caught.first().first().toUrl().toString(), page.callback);
    }
};

MIRVO_TEST_MAIN(TestTutorial)
#include "tst_tutorial.moc"
