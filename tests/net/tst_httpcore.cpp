/*
 * Runs HttpRequest against a local peer script under a plain QCoreApplication: a synchronous
 * request must be finished on return with the status that the peer path names, and an asynchronous
 * one must emit requestFinished once and then report its status.
 */
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "platform/net/HttpRequest.h"

#include <QCoreApplication>

using platform::HttpRequest;

// Requests made by a program without a GUI: a plain QCoreApplication.
class TestHttpCore : public QObject {
    Q_OBJECT
    mirvotest::PeerProcess m_peer{"plain_peer.py"};

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
    }

    void synchronousAndAsynchronousRequestsRun()
    {
        HttpRequest sync(m_peer.url("status/203"));
        sync.startSynchronous();
        QVERIFY(sync.isFinished());
        QCOMPARE(sync.responseStatusCode(), 203);

        HttpRequest async(m_peer.url("status/204"));
        QSignalSpy finished(&async, &HttpRequest::requestFinished);
        async.startAsynchronous();
        // QTRY_COMPARE spins the event loop until the spy has one signal or its timeout passes,
        // and the asynchronous request only makes progress while that loop runs.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(async.responseStatusCode(), 204);
    }
};

int main(int argc, char *argv[])
{
    mirvotest::TestEnv::instance();
    QCoreApplication app(argc, argv);
    TestHttpCore tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_httpcore.moc"
