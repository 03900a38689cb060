#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "platform/HttpFormRequest.h"
#include "platform/HttpQueue.h"
#include "platform/HttpRequest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <algorithm>

using platform::HttpFormRequest;
using platform::HttpQueue;
using platform::HttpRequest;
using Error = HttpRequest::Error;

namespace {
// Runs a request to its end; true when it finished, false when it failed.
bool run(HttpRequest &request, int waitMs = 15000)
{
    QSignalSpy finished(&request, &HttpRequest::requestFinished);
    QSignalSpy failed(&request, &HttpRequest::requestFailed);
    request.startAsynchronous();
    if (!QTest::qWaitFor([&] { return finished.size() + failed.size() > 0; }, waitMs))
        qWarning("request did not end");
    return finished.size() == 1 && failed.isEmpty();
}
} // namespace

class TestHttp : public QObject {
    Q_OBJECT
    mirvotest::PeerProcess m_peer{"plain_peer.py"};

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
    }
    void init() { m_peer.reset(); }

    void anyStatusFinishesWithItsBody()
    {
        HttpRequest request(m_peer.url("status/404"));
        request.addRequestHeader("X-Probe", "1");
        QVERIFY(run(request));
        QCOMPARE(request.responseStatusCode(), 404);
        QCOMPARE(QJsonDocument::fromJson(request.responseData())["status"].toInt(), 404);
        QCOMPARE(request.error(), QString());
        const QJsonObject seen = m_peer.lastRequest("/status/404");
        QCOMPARE(seen["method"].toString(), QStringLiteral("GET"));
        QCOMPARE(seen["headers"]["x-probe"].toString(), QStringLiteral("1"));
    }

    void urlEncodedForm()
    {
        HttpFormRequest request(m_peer.url("echo"));
        const QString tricky = QStringLiteral("a&b=c%d~e f+中文");
        request.setPostValueForKey("first", "k");
        request.setPostValueForKey(tricky, "k"); // replaces
        request.addPostValueForKey("x", "dup");
        request.addPostValueForKey("y", "dup");
        QVERIFY(run(request));
        QCOMPARE(request.responseStatusCode(), 200);
        const QJsonObject seen = m_peer.lastRequest("/echo");
        QCOMPARE(seen["method"].toString(), QStringLiteral("POST"));
        QVERIFY(seen["headers"]["content-type"].toString().startsWith("application/x-www-form-urlencoded"));
        const QJsonArray expected{QJsonArray{"k", tricky}, QJsonArray{"dup", "x"}, QJsonArray{"dup", "y"}};
        QCOMPARE(seen["form"].toArray(), expected);
        QCOMPARE(request.urlEncodedBody(),
                 QByteArray("k=a%26b%3Dc%25d%7Ee%20f%2B%E4%B8%AD%E6%96%87&dup=x&dup=y"));
    }

    void multipartParts()
    {
        HttpFormRequest request(m_peer.url("echo"));
        request.setPostValueForKey("状态 & more", "status");
        QByteArray gif("GIF89a\x01\x00\x01\x00\x00\r\n--\x00\xff", 17);
        request.addDataWithFileNameAndContentTypeForKey(gif, "mirvo\"gif\r\n.gif", "image/gif", "pic");
        QVERIFY(run(request));
        const QJsonObject seen = m_peer.lastRequest("/echo");
        QVERIFY(seen["headers"]["content-type"].toString().startsWith("multipart/form-data; boundary="));
        const QJsonArray parts = seen["parts"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0]["name"].toString(), QStringLiteral("status"));
        QCOMPARE(parts[0]["text"].toString(), QStringLiteral("状态 & more"));
        QCOMPARE(parts[1]["name"].toString(), QStringLiteral("pic"));
        // A quote or line break in a file name cannot escape its header.
        QCOMPARE(parts[1]["filename"].toString(), QStringLiteral("mirvo%22gif.gif"));
        QCOMPARE(parts[1]["content_type"].toString(), QStringLiteral("image/gif"));
        QCOMPARE(QByteArray::fromBase64(parts[1]["data_base64"].toString().toLatin1()), gif);
    }

    void failuresAreWordedAsThePlatform_data()
    {
        QTest::addColumn<QString>("target"); // a path on the peer, or a full address
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reachesPeer");
        QTest::newRow("time-out") << "slow" << QJsonObject{{"path", "/slow"}, {"delay", 3}} << 0.4
                                  << int(Error::TimedOut) << "The request timed out" << true;
        QTest::newRow("dropped") << "drop" << QJsonObject{{"path", "/drop"}, {"drop", true}} << 10.0
                                 << int(Error::ConnectionFailure) << "A connection failure occurred" << true;
        QTest::newRow("refused") << "refused" << QJsonObject() << 10.0 << int(Error::ConnectionFailure)
                                 << "A connection failure occurred" << false;
        QTest::newRow("challenge") << "challenge" << QJsonObject() << 10.0 << int(Error::Authentication)
                                   << "Authentication needed" << true;
        QTest::newRow("file url") << "file:///etc/hostname" << QJsonObject() << 10.0
                                  << int(Error::UnableToStart) << "Unable to start HTTP connection" << false;
        QTest::newRow("ftp url") << "ftp://127.0.0.1/x" << QJsonObject() << 10.0 << int(Error::UnableToStart)
                                 << "Unable to start HTTP connection" << false;
    }
    void failuresAreWordedAsThePlatform()
    {
        QFETCH(QString, target);
        QFETCH(QJsonObject, rule);
        QFETCH(double, timeout);
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(bool, reachesPeer);
        if (!rule.isEmpty())
            m_peer.script(rule);
        QUrl url = target.contains(':') && !target.startsWith("redirect") ? QUrl(target) : m_peer.url(target);
        if (target == "refused") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
        }
        HttpRequest request(url);
        request.setTimeOutSeconds(timeout);
        QVERIFY(!run(request));
        QCOMPARE(int(request.errorCode()), error);
        QCOMPARE(request.error(), text);
        QCOMPARE(request.error(), HttpRequest::errorText(Error(error)));
        QCOMPARE(m_peer.requests().isEmpty(), !reachesPeer);
    }

    void redirectsAreFollowedOnlyToHttp()
    {
        HttpRequest followed(m_peer.url("redirect?to=/status/201"));
        QVERIFY(run(followed));
        QCOMPARE(followed.responseStatusCode(), 201);
        QCOMPARE(m_peer.requests("/status/201").size(), 1);

        QFile secret(QDir::tempPath() + "/mirvo-redirect-target.txt");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("not for the network");
        secret.close();
        HttpRequest refused(m_peer.url(
            "redirect?to=" + QUrl::toPercentEncoding(QUrl::fromLocalFile(secret.fileName()).toString())));
        run(refused);
        secret.remove();
        // The redirect itself is the answer; the file is never read.
        QCOMPARE(refused.responseStatusCode(), 302);
        QVERIFY(!refused.responseData().contains("not for the network"));
    }

    void cancelReportsNothing()
    {
        m_peer.script({{"path", "/slow"}, {"delay", 1}});
        HttpRequest request(m_peer.url("slow"));
        QSignalSpy finished(&request, &HttpRequest::requestFinished);
        QSignalSpy failed(&request, &HttpRequest::requestFailed);
        request.startAsynchronous();
        QTRY_COMPARE(m_peer.requests("/slow").size(), 1);
        request.cancel();
        QVERIFY(request.isCancelled());
        QTest::qWait(1500);
        QCOMPARE(finished.size() + failed.size(), 0);

        // A request whose receiver is gone reaches nobody.
        HttpRequest second(m_peer.url("slow"));
        int calls = 0;
        {
            QObject screen;
            second.onFinished(&screen, [&](HttpRequest *) { ++calls; });
            second.onFailed(&screen, [&](HttpRequest *) { ++calls; });
            second.startAsynchronous();
        }
        QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 5000);
        QCOMPARE(calls, 0);
    }

    void callbackMayDestroyItsRequest()
    {
        auto request = std::make_unique<HttpRequest>(m_peer.url("ok"));
        QObject screen;
        bool done = false;
        request->onFinished(&screen, [&](HttpRequest *r) {
            QCOMPARE(r->responseStatusCode(), 200);
            request.reset(); // as screens clear their request in its callback
            done = true;
        });
        request->startAsynchronous();
        QTRY_VERIFY(done);

        // The same while timing out.
        m_peer.script({{"path", "/slow"}, {"delay", 2}});
        request = std::make_unique<HttpRequest>(m_peer.url("slow"));
        request->setTimeOutSeconds(0.3);
        done = false;
        request->onFailed(&screen, [&](HttpRequest *) {
            request.reset();
            done = true;
        });
        request->startAsynchronous();
        QTRY_VERIFY(done);
    }

    void synchronousCallKeepsTheWindowDrawingButIgnoresInput()
    {
        QPushButton button("tap");
        button.resize(200, 80);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicks(&button, &QPushButton::clicked);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            if (ticks == 2)
                QTest::mouseClick(&button, Qt::LeftButton);
        });
        ticker.start(50);

        m_peer.script({{"path", "/slow"}, {"delay", 0.8}});
        HttpRequest request(m_peer.url("slow"));
        request.startSynchronous();
        ticker.stop();
        QVERIFY(request.isFinished());
        QCOMPARE(request.responseStatusCode(), 200);
        QVERIFY2(ticks >= 3, "the event loop ran while waiting");
        QCOMPARE(clicks.size(), 0);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }

    void synchronousCallOnAWorkThread()
    {
        int status = -1;
        QString error;
        const QUrl url = m_peer.url("status/201");
        std::unique_ptr<QThread> thread(QThread::create([&] {
            HttpFormRequest request(url);
            request.setPostValueForKey("7", "user_id");
            request.startSynchronous();
            status = request.responseStatusCode();
            error = request.error();
        }));
        thread->start();
        QVERIFY(QTest::qWaitFor([&] { return thread->isFinished(); }, 15000));
        QCOMPARE(status, 201);
        QCOMPARE(error, QString());
        QCOMPARE(m_peer.lastRequest("/status/201")["form"].toArray(),
                 (QJsonArray{QJsonArray{"user_id", "7"}}));
    }

    void queueRunsAFewAtATimeInOrder()
    {
        m_peer.script({{"path", "/slow"}, {"delay", 0.6}});
        HttpQueue queue;
        queue.setMaxConcurrentOperationCount(2);
        QObject screen;
        QList<int> order;
        for (int i = 0; i < 5; ++i) {
            auto request = std::make_unique<HttpRequest>(m_peer.url(QStringLiteral("slow?n=%1").arg(i)));
            request->onFinished(&screen, [&order, i](HttpRequest *) { order << i; });
            queue.addOperation(std::move(request));
        }
        QCOMPARE(queue.requestsCount(), 5);
        QTRY_COMPARE(m_peer.requests("/slow").size(), 2);
        QTest::qWait(200);
        QCOMPARE(m_peer.requests("/slow").size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 5, 15000);
        // The first two run side by side, so either may finish first; both finish before any later one.
        QList<int> firstTwo = order.mid(0, 2);
        std::sort(firstTwo.begin(), firstTwo.end());
        QCOMPARE(firstTwo, (QList<int>{0, 1}));
        QCOMPARE(queue.requestsCount(), 0);
        // Requests that start together may reach the server in either order: compare them as batches of two,
        // each batch holding the next two of the queue.
        const QJsonArray seen = m_peer.requests("/slow");
        QCOMPARE(seen.size(), 5);
        for (int batch = 0; batch < 5; batch += 2) {
            QStringList got, want;
            for (int i = batch; i < std::min(batch + 2, 5); ++i) {
                got << seen[i]["query"].toString();
                want << QStringLiteral("n=%1").arg(i);
            }
            got.sort();
            QCOMPARE(got, want);
        }
    }

    void queueCancelAll()
    {
        m_peer.script({{"path", "/slow"}, {"delay", 0.5}});
        HttpQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        QObject screen;
        int reports = 0;
        QPointer<HttpRequest> first;
        for (int i = 0; i < 3; ++i) {
            auto request = std::make_unique<HttpRequest>(m_peer.url("slow"));
            request->onFinished(&screen, [&](HttpRequest *) { ++reports; });
            request->onFailed(&screen, [&](HttpRequest *) { ++reports; });
            if (i == 0)
                first = request.get();
            queue.addOperation(std::move(request));
        }
        QTRY_COMPARE(m_peer.requests("/slow").size(), 1);
        queue.cancelAllOperations();
        QCOMPARE(queue.requestsCount(), 0);
        QTest::qWait(1000);
        QCOMPARE(reports, 0);
        QCOMPARE(m_peer.requests("/slow").size(), 1);
        QVERIFY(!first); // the queue disposed of it
    }
};

MIRVO_TEST_MAIN(TestHttp)
#include "tst_http.moc"
