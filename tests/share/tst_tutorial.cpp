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
        Stage stage;
        const logintest::KeyWalkRow row = logintest::startKeyWalkRow(stage);
        if (row.ranElsewhere)
            return;
        ShareGifViewController *share = stage.openShare();
        QTest::mouseClick(share->shareTableView->cellWidget(1, 2), Qt::LeftButton);
        auto *nav = share->navigationController();
        auto *page = qobject_cast<SimpleWebViewController *>(nav->topViewController());
        QVERIFY(page);
        QSignalSpy loaded(page->mWebView, &platform::WebPageView::loadFinished);
        QVERIFY(loaded.wait(mirvotest::kFirstWebPageMs));
        QTRY_VERIFY(!nav->isTransitioning());
        const QString error =
            logintest::walkPageByKeys(page->mWebView, {"next"}, platform::L("Back"), row.heard.get());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(nav->topViewController(), share);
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
