/*
 * Tests HttpRequest, HttpFormRequest and HttpQueue against a local peer process running
 * plain_peer.py, which records each request it receives and can be scripted per path. Each test
 * builds a request for a peer address and runs it through run or startSynchronous. It then
 * compares the request's status, error code, error text and byte counters with the peer's record
 * of what arrived. One peer starts in initTestCase and is reset before every test; tests that need
 * a second origin, or a connection no earlier test has used, start their own peer. The areas
 * covered are form encoding, failure wording, redirect rules and credential stripping, POSTs whose
 * replies are lost, size caps, deadlines, cancellation, synchronous calls and queue order.
 */
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "platform/net/HttpFormRequest.h"
#include "platform/net/HttpQueue.h"
#include "platform/net/HttpRequest.h"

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
    // The spies exist before the start, so a request that ends at once is still counted.
    QSignalSpy finished(&request, &HttpRequest::requestFinished);
    QSignalSpy failed(&request, &HttpRequest::requestFailed);
    request.startAsynchronous();
    // On a time-out only a warning is printed; neither signal fired, so the result below is false
    // and the caller's QVERIFY fails.
    if (!QTest::qWaitFor([&] { return finished.size() + failed.size() > 0; }, waitMs))
        qWarning("request did not end");
    // Only exactly one finished signal with no failed signal counts as success, so a request that
    // emitted both counts as a failure.
    return finished.size() == 1 && failed.isEmpty();
}
} // namespace

class TestHttp : public QObject {
    Q_OBJECT
    mirvotest::PeerProcess m_peer{"plain_peer.py"};

    // An address on the peer that redirects with `status` to /echo on the same origin ("same"), on the
    // other peer ("port"), or on the peer by another host name ("host").
    QUrl redirectTo(const QString &target, int status, const mirvotest::PeerProcess &other) const
    {
        // The default "same" target is /echo on this peer; "host" keeps this peer's port but names
        // it localhost.
        QString to = m_peer.url("echo").toString();
        if (target == "port")
            to = other.url("echo").toString();
        else if (target == "host")
            to = QString("http://localhost:%1/echo").arg(m_peer.port());
        // The target is percent-encoded as a whole, so its own scheme, colon and slashes travel as
        // the single value of the to parameter.
        return m_peer.url(QString("redirect?status=%1&to=%2").arg(status).arg(QUrl::toPercentEncoding(to)));
    }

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
        // A 404 ends in requestFinished, not requestFailed: an HTTP status is not an error, and
        // error() stays empty.
        QVERIFY(run(request));
        QCOMPARE(request.responseStatusCode(), 404);
        // The peer echoes the status in a JSON body, which shows the body is kept for an error
        // status too.
        QCOMPARE(QJsonDocument::fromJson(request.responseData())["status"].toInt(), 404);
        QCOMPARE(request.error(), QString());
        const QJsonObject seen = m_peer.lastRequest("/status/404");
        QCOMPARE(seen["method"].toString(), QStringLiteral("GET"));
        // The peer records header names in lower case, hence x-probe.
        QCOMPARE(seen["headers"]["x-probe"].toString(), QStringLiteral("1"));
    }

    void urlEncodedForm()
    {
        HttpFormRequest request(m_peer.url("echo"));
        const QString tricky = QStringLiteral("a&b=c%d~e f+中文");
        // The value comes first and the key second. The second set for key "k" replaces "first",
        // while the two adds keep both "dup" values in order.
        request.setPostValueForKey("first", "k");
        request.setPostValueForKey(tricky, "k"); // replaces
        request.addPostValueForKey("x", "dup");
        request.addPostValueForKey("y", "dup");
        QVERIFY(run(request));
        QCOMPARE(request.responseStatusCode(), 200);
        const QJsonObject seen = m_peer.lastRequest("/echo");
        QCOMPARE(seen["method"].toString(), QStringLiteral("POST"));
        QVERIFY(seen["headers"]["content-type"].toString().startsWith("application/x-www-form-urlencoded"));
        // The peer reports each field as a [key, value] pair, in body order.
        const QJsonArray expected{QJsonArray{"k", tricky}, QJsonArray{"dup", "x"}, QJsonArray{"dup", "y"}};
        QCOMPARE(seen["form"].toArray(), expected);
        // Worked: & becomes %26, = becomes %3D, % becomes %25, ~ becomes %7E, space becomes %20
        // rather than +, + becomes %2B, and the non-ASCII text goes out as UTF-8 bytes, each
        // percent-encoded; pairs are joined by & in insertion order.
        QCOMPARE(request.urlEncodedBody(),
                 QByteArray("k=a%26b%3Dc%25d%7Ee%20f%2B%E4%B8%AD%E6%96%87&dup=x&dup=y"));
    }

    void multipartParts()
    {
        HttpFormRequest request(m_peer.url("echo"));
        request.setPostValueForKey("状态 & more", "status");
        // The data holds NUL, CR LF, a "--" run and 0xff, which a text or line-based encoding
        // would alter; comparing the base64 the peer returns checks the bytes arrive unchanged.
        QByteArray gif("GIF89a\x01\x00\x01\x00\x00\r\n--\x00\xff", 17);
        request.addDataWithFileNameAndContentTypeForKey(gif, "mirvo\"gif\r\n.gif", "image/gif", "pic");
        QVERIFY(run(request));
        const QJsonObject seen = m_peer.lastRequest("/echo");
        QVERIFY(seen["headers"]["content-type"].toString().startsWith("multipart/form-data; boundary="));
        const QJsonArray parts = seen["parts"].toArray();
        // One text part and one file part, in the order they were added.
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
        // /slow is scripted to wait 3 seconds against a 0.4 second time-out, so the idle time-out
        // fires first.
        QTest::newRow("time-out") << "slow" << QJsonObject{{"path", "/slow"}, {"delay", 3}} << 0.4
                                  << int(Error::TimedOut) << "The request timed out" << true;
        QTest::newRow("dropped") << "drop" << QJsonObject{{"path", "/drop"}, {"drop", true}} << 10.0
                                 << int(Error::ConnectionFailure) << "A connection failure occurred" << true;
        // No script is needed: the address is replaced below by a port nobody listens on.
        QTest::newRow("refused") << "refused" << QJsonObject() << 10.0 << int(Error::ConnectionFailure)
                                 << "A connection failure occurred" << false;
        QTest::newRow("challenge") << "challenge" << QJsonObject() << 10.0 << int(Error::Authentication)
                                   << "Authentication needed" << true;
        // Non-HTTP schemes fail before any connection, so the peer records nothing.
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
        // Targets holding a colon are full addresses and are used as they stand; everything else,
        // including any redirect path whose query holds a colon, is a path on the peer.
        QUrl url = target.contains(':') && !target.startsWith("redirect") ? QUrl(target) : m_peer.url(target);
        if (target == "refused") {
            // The server only picks a free port. It is destroyed when this block ends, before the
            // request starts, so nothing listens there and the connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
        }
        HttpRequest request(url);
        request.setTimeOutSeconds(timeout);
        QVERIFY(!run(request));
        QCOMPARE(int(request.errorCode()), error);
        QCOMPARE(request.error(), text);
        // The static errorText gives the same wording as the request itself for each code.
        QCOMPARE(request.error(), HttpRequest::errorText(Error(error)));
        // Only rows marked reachesPeer may leave a record at the peer.
        QCOMPARE(m_peer.requests().isEmpty(), !reachesPeer);
    }

    void redirectsAreFollowedOnlyToHttp_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("to a file") << "file";
        QTest::newRow("to ftp") << "ftp://127.0.0.1/x";
        QTest::newRow("to itself, for good") << "loop";
    }
    void redirectsAreFollowedOnlyToHttp()
    {
        QFETCH(QString, to);
        // First the ordinary case: a same-origin redirect to /status/201 is followed, and the
        // target is hit exactly once.
        HttpRequest followed(m_peer.url("redirect?to=/status/201"));
        QVERIFY(run(followed));
        QCOMPARE(followed.responseStatusCode(), 201);
        QCOMPARE(m_peer.requests("/status/201").size(), 1);

        // A local file with known text; if a redirect to it were followed, the text could end up
        // in responseData, which is checked below.
        QFile secret(QDir::tempPath() + "/mirvo-redirect-target.txt");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("not for the network");
        secret.close();
        if (to == "file")
            to = QUrl::fromLocalFile(secret.fileName()).toString();
        else if (to == "loop")
            m_peer.script(
                {{"path", "/loop"}, {"status", 302}, {"headers", QJsonObject{{"Location", "/loop"}}}});
        HttpRequest refused(to == "loop" ? m_peer.url("loop")
                                         : m_peer.url("redirect?to=" + QUrl::toPercentEncoding(to)));
        QVERIFY(!run(refused));
        // Removed before the checks, since a failing QCOMPARE returns at once and would leave the
        // file behind.
        secret.remove();
        // A refused redirect is a failure that says so; the file is never read.
        QCOMPARE(refused.errorCode(), Error::RedirectRefused);
        QCOMPARE(refused.error(),
                 QString("The server redirected the request to an address that cannot be followed"));
        QVERIFY(!refused.responseData().contains("not for the network"));
        // Following is cut off after at most kMaxRedirects hops, which is kMaxRedirects + 1
        // requests counting the first.
        QVERIFY(m_peer.requests("/loop").size() <= HttpRequest::kMaxRedirects + 1);
    }

    // A redirect to another origin must not carry the signed header or cookies there.
    void redirectToAnotherOriginDropsCredentials_data()
    {
        QTest::addColumn<QString>("target"); // "same", "port" (the second peer) or "host" (by another name)
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("credentials");
        QTest::newRow("same origin") << "same" << 302 << true;
        QTest::newRow("other port") << "port" << 302 << false;
        QTest::newRow("other host name") << "host" << 301 << false;
        QTest::newRow("other port, 307") << "port" << 307 << false;
    }
    void redirectToAnotherOriginDropsCredentials()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(bool, credentials);
        mirvotest::PeerProcess other("plain_peer.py");
        QString error;
        QVERIFY2(other.start(&error), qPrintable(error));

        HttpRequest request(redirectTo(target, status, other));
        // Authorization and Cookie are the credentials; X-Plain is an ordinary header that must
        // survive every hop.
        request.addRequestHeader("Authorization", "OAuth oauth_token=\"secret-token\"");
        request.addRequestHeader("Cookie", "session=secret");
        request.addRequestHeader("X-Plain", "kept");
        QVERIFY(run(request));
        QCOMPARE(request.responseStatusCode(), 200);

        // A "port" target is answered by the second peer; "same" and "host" both land on m_peer,
        // because "host" reaches the same port under another name.
        mirvotest::PeerProcess &reached = target == "port" ? other : m_peer;
        const QJsonObject seen = reached.lastRequest("/echo");
        // The request is a GET, and every status here, 307 included, keeps it a GET.
        QCOMPARE(seen["method"].toString(), QString("GET"));
        QCOMPARE(seen["headers"].toObject().contains("authorization"), credentials);
        QCOMPARE(seen["headers"].toObject().contains("cookie"), credentials);
        QCOMPARE(seen["headers"]["x-plain"].toString(), QString("kept"));
        // The first hop, on the request's own origin, was signed.
        QVERIFY(m_peer.lastRequest("/redirect")["headers"].toObject().contains("authorization"));
    }

    // A signed POST with a picture is never carried to another origin. A 301, 302 or 303 answers its body:
    // the request ends with it and nothing else is asked. On its own origin a 307 or 308 sends the same
    // body again, once.
    void redirectedPost_data()
    {
        QTest::addColumn<QString>("target"); // "same", "port", "host", or "again" (the target redirects too)
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("ending"); // the status the request finishes with; 0: refused
        QTest::newRow("same origin, 307 keeps the POST") << "same" << 307 << 200;
        QTest::newRow("same origin, 308 keeps the POST") << "same" << 308 << 200;
        // The body is sent again for one 307 only, so the second hop's 307 becomes the result: two
        // /redirect hits and none at /echo.
        QTest::newRow("same origin, 307 twice") << "again" << 307 << 307;
        QTest::newRow("same origin, 301 ends it") << "same" << 301 << 301;
        QTest::newRow("same origin, 302 ends it") << "same" << 302 << 302;
        QTest::newRow("same origin, 303 ends it") << "same" << 303 << 303;
        QTest::newRow("other port, 307") << "port" << 307 << 0;
        QTest::newRow("other host name, 307") << "host" << 307 << 0;
        QTest::newRow("other port, 308") << "port" << 308 << 0;
        // Even to another origin a 303 just ends the request with that status; nothing is
        // followed, so nothing is refused.
        QTest::newRow("other port, 303 ends it") << "port" << 303 << 303;
    }
    void redirectedPost()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(int, ending);
        mirvotest::PeerProcess other("plain_peer.py");
        QString error;
        QVERIFY2(other.start(&error), qPrintable(error));

        QUrl url = redirectTo(target, status, other);
        // The outer redirect points at the same-origin redirect address, percent-encoded once
        // more, so the chain is redirect, redirect, echo.
        if (target == "again") // on to a second redirect of the same origin, which would reach /echo
            url = m_peer.url(QString("redirect?status=%1&to=%2")
                                 .arg(status)
                                 .arg(QUrl::toPercentEncoding(redirectTo("same", status, other).toString())));
        HttpFormRequest request(url);
        request.addRequestHeader("Authorization", "OAuth oauth_token=\"secret-token\"");
        request.setPostValueForKey("secret-session", "session_key");
        request.addDataWithFileNameAndContentTypeForKey("GIF89a", "a.gif", "image/gif", "upload");
        const bool finished = run(request);
        // No row may reach the second peer: refused cross-origin redirects and ending statuses
        // both stop before it.
        QCOMPARE(other.requests().size(), 0);
        if (ending == 0) {
            QVERIFY(!finished);
            QCOMPARE(request.errorCode(), Error::RedirectRefused);
            // A refused 307 or 308 sends nothing to /echo on this peer either.
            QCOMPARE(m_peer.requests("/echo").size(), 0);
            return;
        }
        QVERIFY(finished);
        QCOMPARE(request.responseStatusCode(), ending);
        const QJsonArray hops = m_peer.requests("/redirect");
        // One hop at /redirect, or two when the target redirects again.
        QCOMPARE(hops.size(), target == "again" ? 2 : 1);
        if (ending != 200) {
            QCOMPARE(m_peer.requests("/echo").size(), 0);
            // The first hop took the whole body even though its redirect ended the request.
            QCOMPARE(request.bodyBytesWritten(), request.bodyBytes());
            return;
        }
        // Each hop had the whole signed body.
        const QJsonObject seen = m_peer.lastRequest("/echo");
        // Only "same" rows end in 200, so hops holds just the first hop; it and the echo record
        // must each be a signed POST carrying both parts.
        for (const QJsonValue &hop : {hops[0], QJsonValue(seen)}) {
            QCOMPARE(hop["method"].toString(), QString("POST"));
            QVERIFY(hop["headers"].toObject().contains("authorization"));
            QCOMPARE(hop["parts"][0]["text"].toString(), QString("secret-session"));
            QCOMPARE(hop["parts"][1]["filename"].toString(), QString("a.gif"));
        }
    }

    // A server may act on a POST and lose the connection before it answers: the transport must not post it
    // again by itself (the same nonce, the same picture), and the caller hears of the failure with what it
    // needs to judge it: the whole body went out and no status came back.
    void postWhoseReplyIsLostIsSentOnce_data()
    {
        QTest::addColumn<bool>("keptAlive"); // on a connection that served a request before
        QTest::addColumn<int>("pictureBytes");
        QTest::addColumn<QString>("ending"); // how the server ends the connection after reading the body
        QTest::newRow("fresh connection") << false << 0 << "drop";
        QTest::newRow("kept-alive connection") << true << 0 << "drop";
        QTest::newRow("kept-alive connection, upload") << true << 300000 << "drop";
        QTest::newRow("reset after the body") << false << 300000 << "reset";
        QTest::newRow("reset after the body, kept alive") << true << 0 << "reset";
    }
    void postWhoseReplyIsLostIsSentOnce()
    {
        QFETCH(bool, keptAlive);
        QFETCH(int, pictureBytes);
        QFETCH(QString, ending);
        mirvotest::PeerProcess peer("plain_peer.py"); // no connection of an earlier test
        QString error;
        QVERIFY2(peer.start(&error), qPrintable(error));
        if (keptAlive) {
            // An earlier request on this fresh peer opens a connection that the POST may reuse;
            // the peer's connection ids are compared at the end.
            HttpRequest first(peer.url("status/200"));
            QVERIFY(run(first));
        }
        // The ending column, "drop" or "reset", becomes the script key set to true.
        peer.script({{"path", "/post"}, {ending, true}});
        HttpFormRequest request(peer.url("post"));
        request.setPostValueForKey("once", "status");
        if (pictureBytes)
            request.addDataWithFileNameAndContentTypeForKey(QByteArray(pictureBytes, 'g'), "a.gif",
                                                            "image/gif", "pic");
        QVERIFY(!run(request));
        QCOMPARE(request.errorCode(), Error::ConnectionFailure);
        QCOMPARE(request.error(), QString("A connection failure occurred"));
        // A status of 0 means no reply line ever arrived.
        QCOMPARE(request.responseStatusCode(), 0);
        // The body counts the form field, the part headers and the boundaries, so it is larger
        // than the picture, and above zero even without one.
        QVERIFY(request.bodyBytes() > pictureBytes);
        QCOMPARE(request.bodyBytesWritten(), request.bodyBytes());
        QTest::qWait(500); // the stack resends within milliseconds
        const QJsonArray posts = peer.requests("/post");
        QCOMPARE(posts.size(), 1);
        // The single record's body size equals the request's body, so the peer read the whole
        // body, once.
        QCOMPARE(posts[0]["body_size"].toInt(), int(request.bodyBytes()));
        if (keptAlive)
            QCOMPARE(posts[0]["connection"].toString(),
                     peer.lastRequest("/status/200")["connection"].toString());
    }

    // Nothing listens: no byte of the body went out, so the caller may post it again.
    void postToNoServerWritesNothing()
    {
        HttpFormRequest request(QUrl("http://127.0.0.1:1/post"));
        request.addDataWithFileNameAndContentTypeForKey(QByteArray(50000, 'g'), "a.gif", "image/gif", "pic");
        QVERIFY(!run(request));
        QCOMPARE(request.errorCode(), Error::ConnectionFailure);
        // bodyBytes counts the whole multipart body, more than the 50000 picture bytes.
        QVERIFY(request.bodyBytes() > 50000);
        QCOMPARE(request.bodyBytesWritten(), 0);
    }

    // A server that resets the connection partway through a large upload cannot have the body whole, and
    // the request says so.
    void uploadCutShortSaysSo()
    {
        // The peer resets after 20000 bytes of a body over 32 MiB (32 << 20 = 33554432 bytes of
        // data alone), so most of the upload never goes out.
        m_peer.script({{"path", "/post"}, {"reset_after_bytes", 20000}});
        HttpFormRequest request(m_peer.url("post"));
        request.addDataWithFileNameAndContentTypeForKey(QByteArray(32 << 20, 'g'), "a.gif", "image/gif",
                                                        "pic");
        // A larger wait than the default 15 seconds for the big body.
        QVERIFY(!run(request, 60000));
        QCOMPARE(request.errorCode(), Error::ConnectionFailure);
        QVERIFY2(request.bodyBytesWritten() < request.bodyBytes(),
                 qPrintable(QString::number(request.bodyBytesWritten())));
        const QJsonArray posts = m_peer.requests("/post");
        QCOMPARE(posts.size(), 1);
        // The peer marks the body it got as partial.
        QVERIFY(posts[0]["partial"].toBool());
    }

    void repliesOverTheCapFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("cap"); // 0: the default
        QTest::addColumn<bool>("fits");
        // With a cap of 1 << 20 = 1048576 bytes, 1048577 streamed bytes are one over and fail,
        // while exactly 1048576 fits.
        QTest::newRow("streamed, one byte over") << "big?bytes=1048577" << qint64(1 << 20) << false;
        QTest::newRow("streamed, at the cap") << "big?bytes=1048576" << qint64(1 << 20) << true;
        // 1610612736 is 1.5 × 2^30 bytes, far over the default cap.
        QTest::newRow("declares 1.5 GB") << "big?bytes=1610612736&declared=1" << qint64(0) << false;
        // 9437184 is 9 MiB; it must exceed the default cap.
        QTest::newRow("streamed past the default") << "big?bytes=9437184" << qint64(0) << false;
        // The cap applies to the reply reached after following the redirect: 2000000 bytes is over
        // 1048576.
        QTest::newRow("redirected to a big one")
            << "redirect?to=/big%3Fbytes%3D2000000" << qint64(1 << 20) << false;
    }
    void repliesOverTheCapFail()
    {
        QFETCH(QString, path);
        QFETCH(qint64, cap);
        QFETCH(bool, fits);
        HttpRequest request(m_peer.url(path));
        if (cap)
            request.setMaxResponseBytes(cap);
        QCOMPARE(run(request), fits);
        if (fits) {
            // Only the at-the-cap row fits, so the data is exactly the cap in size.
            QCOMPARE(request.responseData().size(), cap);
            return;
        }
        QCOMPARE(request.errorCode(), Error::TooLarge);
        QCOMPARE(request.error(), QString("The server's reply is too large"));
        // A reply over the cap leaves no partial data behind.
        QVERIFY(request.responseData().isEmpty());
    }

    void tricklingReplyMeetsTheDefaultDeadline()
    {
        HttpRequest request(m_peer.url("trickle?every=2"));
        // -1 means no deadline was set, so the default deadline governs this request.
        QCOMPARE(request.deadlineSeconds(), -1.0);
        // The reply trickles every 2 seconds, and the test waits the default deadline plus 3
        // seconds for the time-out to arrive.
        QVERIFY(!run(request, int(HttpRequest::kDefaultDeadlineSeconds + 3) * 1000));
        QCOMPARE(request.errorCode(), Error::TimedOut);
        QCOMPARE(request.error(), QString("The request timed out"));
    }

    void uploadsGetMoreTime_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::newRow("no body") << qint64(0) << HttpRequest::kDefaultDeadlineSeconds;
        // A 4 MiB body (4 << 20 = 4194304 bytes) gets 256 seconds beyond the default; a request
        // with no body gets the default exactly.
        QTest::newRow("a 4 MB picture") << qint64(4 << 20) << HttpRequest::kDefaultDeadlineSeconds + 256;
    }
    void uploadsGetMoreTime()
    {
        QFETCH(qint64, bytes);
        QFETCH(double, seconds);
        QCOMPARE(HttpRequest::defaultDeadlineSeconds(bytes), seconds);
    }

    void tricklingReplyMeetsTheDeadline()
    {
        HttpRequest request(m_peer.url("trickle?every=0.1"));
        request.setTimeOutSeconds(10); // never idle long enough for this one
        // A 1 second deadline against bytes every 0.1 seconds, so only the deadline can end it.
        request.setDeadlineSeconds(1);
        QVERIFY(!run(request));
        QCOMPARE(request.errorCode(), Error::TimedOut);
        QCOMPARE(request.error(), QString("The request timed out"));

        // The deadline is for the whole request: a quick one is not touched by it.
        HttpRequest quick(m_peer.url("status/200"));
        quick.setDeadlineSeconds(1);
        QVERIFY(run(quick));
        // Waiting past the deadline after the request has finished must not turn it into a
        // failure.
        QTest::qWait(1200);
        QVERIFY(quick.isFinished());
    }

    void cancelReportsNothing()
    {
        m_peer.script({{"path", "/slow"}, {"delay", 1}});
        HttpRequest request(m_peer.url("slow"));
        QSignalSpy finished(&request, &HttpRequest::requestFinished);
        QSignalSpy failed(&request, &HttpRequest::requestFailed);
        request.startAsynchronous();
        // Waiting until the peer holds the request makes the cancel land while the request is in
        // flight.
        QTRY_COMPARE(m_peer.requests("/slow").size(), 1);
        request.cancel();
        QVERIFY(request.isCancelled());
        // Longer than the 1 second delay, so a reply that got through would have been reported by
        // now.
        QTest::qWait(1500);
        QCOMPARE(finished.size() + failed.size(), 0);

        // A request whose receiver is gone reaches nobody.
        HttpRequest second(m_peer.url("slow"));
        int calls = 0;
        {
            // screen is destroyed when this block ends, before the reply comes; the request still
            // completes, but the callbacks bound to screen must not run.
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
            // Resetting the unique_ptr deletes the request from inside its own callback.
            request.reset(); // as screens clear their request in its callback
            done = true;
        });
        request->startAsynchronous();
        QTRY_VERIFY(done);

        // The same while timing out.
        m_peer.script({{"path", "/slow"}, {"delay", 2}});
        request = std::make_unique<HttpRequest>(m_peer.url("slow"));
        // A 0.3 second time-out against a 2 second delay takes the failure path.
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
        // Ticks every 50 ms; the second tick clicks the button while startSynchronous is still
        // waiting.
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
        // The 0.8 second wait allows about 16 ticks; at least 3 shows events kept being handled
        // during the call.
        QVERIFY2(ticks >= 3, "the event loop ran while waiting");
        // The click made during the wait never reached the button, while the click after the call
        // below does.
        QCOMPARE(clicks.size(), 0);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }

    void synchronousCallOnAWorkThread()
    {
        int status = -1;
        QString error;
        const QUrl url = m_peer.url("status/201");
        // The request is built and run wholly on the worker thread; status and error are read only
        // after the thread has finished.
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
        // The peer records the form as [key, value] pairs.
        QCOMPARE(m_peer.lastRequest("/status/201")["form"].toArray(),
                 (QJsonArray{QJsonArray{"user_id", "7"}}));
    }

    void queueRunsAFewAtATimeInOrder()
    {
        m_peer.script({{"path", "/slow"}, {"delay", 0.6}});
        HttpQueue queue;
        // With at most two running, five 0.6 second requests run as batches 0–1, 2–3 and 4.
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
        // 200 ms later still only two have arrived, since each takes 0.6 seconds to free its slot.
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
        // Batches start at 0, 2 and 4; the last holds only request 4.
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
        // With one at a time, only the first request reaches the peer before the cancel.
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
        // Cancelling empties the queue at once, running and waiting requests alike.
        QCOMPARE(queue.requestsCount(), 0);
        QTest::qWait(1000);
        QCOMPARE(reports, 0);
        // The two waiting requests never reached the peer, and no callback ran for any of the
        // three.
        QCOMPARE(m_peer.requests("/slow").size(), 1);
        QVERIFY(!first); // the queue disposed of it
    }
};

MIRVO_TEST_MAIN(TestHttp)
#include "tst_http.moc"
