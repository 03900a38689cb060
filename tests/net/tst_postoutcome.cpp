/*
 * Tests how PostOutcome sorts the end of a post into NotSent, Unknown, Refused or Published. The
 * decide test feeds it a table of transport facts (body size, bytes written, status and transport
 * error) together with the network's reading of the reply. The shapes test makes real posts to a
 * scripted peer and classifies each through PostOutcome::of, using readJson as the reader. The
 * peer is started once, reset before each test, and must see each scripted post exactly once.
 */
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "platform/net/HttpFormRequest.h"
#include "platform/net/PostOutcome.h"

#include <QJsonDocument>
#include <QJsonObject>

using platform::HttpFormRequest;
using platform::HttpRequest;
using platform::PostOutcome;
using Kind = PostOutcome::Kind;
using Reading = PostOutcome::Reading;
using Error = HttpRequest::Error;

// These declarations let the enums serve as QTest table columns and QFETCH values.
Q_DECLARE_METATYPE(PostOutcome::Kind)
Q_DECLARE_METATYPE(PostOutcome::Reading::Verdict)
Q_DECLARE_METATYPE(platform::HttpRequest::Error)

namespace {
// These are the reasons reported for transport failures, shared by the table rows and the live
// rows so both expect the same words.
const QString kConnectionFailure = QStringLiteral("A connection failure occurred");
const QString kTimedOut = QStringLiteral("The request timed out");
const QString kUnreadable = QStringLiteral("The server's answer could not be read.");

// A network's reading as the peers answer: an object with "error" is its refusal, another object its
// success.
Reading readJson(int, const QByteArray &body)
{
    // The status argument is ignored and only the body decides. A body that is not a JSON object
    // yields a default-constructed Reading, which the "200 unreadable" row expects to give
    // Unknown.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return {};
    const QJsonValue error = doc.object().value(QLatin1String("error"));
    // An "error" key of any type makes a refusal; toString gives its text only when the value is a
    // string, and an empty string otherwise.
    return error.isUndefined() ? Reading{Reading::Success} : Reading{Reading::Refusal, error.toString()};
}

bool run(HttpRequest &request, int ms = 20000)
{
    // Starts the request and spins the event loop until it stops executing or ms passes. Returns
    // true only if it then reports finished, so a failed or still-running request gives false.
    request.startAsynchronous();
    if (!QTest::qWaitFor([&] { return !request.isExecuting(); }, ms))
        return false;
    return request.isFinished();
}
} // namespace

// Every way a post can end is one of four outcomes. Only a post the server cannot have whole is NotSent;
// once a status came back, only the network's own refusal or success in a whole reply is known, and
// everything else may have been published.
class TestPostOutcome : public QObject {
    Q_OBJECT
    mirvotest::PeerProcess m_peer{"plain_peer.py"};

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
    }
    // Resetting between tests keeps the /post request count in shapes down to the current row.
    void init() { m_peer.reset(); }

    void decide_data()
    {
        QTest::addColumn<qint64>("written"); // of a 5000-byte body
        QTest::addColumn<int>("status");
        QTest::addColumn<Error>("error");
        QTest::addColumn<Reading::Verdict>("verdict");
        QTest::addColumn<QString>("text"); // the network's words with its reading
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("why");
        const Error none = Error::None, failure = Error::ConnectionFailure;
        const Reading::Verdict other = Reading::Other, refusal = Reading::Refusal, success = Reading::Success;
        const QString refused = QStringLiteral("repeated content");
        // NotSent needs the body not fully written: 0 or 4999 of 5000 bytes with a connection
        // failure or time-out, or a request that never started.
        QTest::newRow("refused connection")
            << qint64(0) << 0 << failure << other << "" << Kind::NotSent << kConnectionFailure;
        QTest::newRow("reset before the body's end")
            << qint64(4999) << 0 << failure << other << "" << Kind::NotSent << kConnectionFailure;
        QTest::newRow("time-out before the body's end")
            << qint64(100) << 0 << Error::TimedOut << other << "" << Kind::NotSent << kTimedOut;
        QTest::newRow("address that cannot be fetched")
            << qint64(0) << 0 << Error::UnableToStart << other << "" << Kind::NotSent
            << "Unable to start HTTP connection";
        // Once all 5000 bytes are out, the same failures give Unknown, because the server may hold
        // the whole post.
        QTest::newRow("closed or reset after the body")
            << qint64(5000) << 0 << failure << other << "" << Kind::Unknown << kConnectionFailure;
        QTest::newRow("trickle past the deadline")
            << qint64(5000) << 0 << Error::TimedOut << other << "" << Kind::Unknown << kTimedOut;
        QTest::newRow("reply too large") << qint64(5000) << 0 << Error::TooLarge << other << ""
                                         << Kind::Unknown << "The server's reply is too large";
        // A status with an Other reading gives Unknown, and the reason names the code with its
        // lowercase phrase.
        QTest::newRow("502 html") << qint64(5000) << 502 << none << other << "" << Kind::Unknown
                                  << "Server responded with an error (502 bad gateway)";
        QTest::newRow("503 html") << qint64(5000) << 503 << none << other << "" << Kind::Unknown
                                  << "Server responded with an error (503 service unavailable)";
        // A refusal reading wins over a 4xx or 5xx status: the kind is Refused and the reason is
        // the network's own text.
        QTest::newRow("500 with the network's refusal")
            << qint64(5000) << 500 << none << refusal << refused << Kind::Refused << refused;
        // A success reading does not count under a 500; Published needs status 200 as well.
        QTest::newRow("500 reading as a success")
            << qint64(5000) << 500 << none << success << "" << Kind::Unknown
            << "Server responded with an error (500 internal server error)";
        QTest::newRow("400 in the error shape")
            << qint64(5000) << 400 << none << refusal << refused << Kind::Refused << refused;
        QTest::newRow("401 challenge")
            << qint64(5000) << 401 << Error::Authentication << refusal << refused << Kind::Refused << refused;
        QTest::newRow("401 page") << qint64(5000) << 401 << none << other << "" << Kind::Unknown
                                  << "Server responded with an error (401 unauthorized)";
        // A redirect answers the body without saying what became of it, whatever its body reads as.
        QTest::newRow("303 in the error shape")
            << qint64(5000) << 303 << none << refusal << refused << Kind::Unknown
            << "Server responded with an error (303 see other)";
        QTest::newRow("302 reading as a success")
            << qint64(5000) << 302 << none << success << "" << Kind::Unknown
            << "Server responded with an error (302 found)";
        QTest::newRow("307 not followed again")
            << qint64(5000) << 307 << none << other << "" << Kind::Unknown
            << "Server responded with an error (307 temporarily redirected)";
        // The server answered before the body was all out: it has something, and nothing says what.
        QTest::newRow("413 page before the body's end")
            << qint64(3000) << 413 << none << other << "" << Kind::Unknown
            << "Server responded with an error (413 request too large)";
        // The cut-off 200 still reads as a success, but the connection failure wins, so the
        // outcome is Unknown.
        QTest::newRow("200 cut off after its headers")
            << qint64(5000) << 200 << failure << success << "" << Kind::Unknown << kConnectionFailure;
        QTest::newRow("redirect that cannot be followed")
            << qint64(5000) << 302 << Error::RedirectRefused << other << "" << Kind::Unknown
            << "The server redirected the request to an address that cannot be followed";
        QTest::newRow("200 unreadable")
            << qint64(5000) << 200 << none << other << "" << Kind::Unknown << kUnreadable;
        // For an unreadable 200, the reading's text becomes the reason when there is any, and the
        // generic unreadable message otherwise.
        QTest::newRow("200 unreadable, in the network's words")
            << qint64(5000) << 200 << none << other << "Error occurred when parsing data" << Kind::Unknown
            << "Error occurred when parsing data";
        QTest::newRow("200 refusal") << qint64(5000) << 200 << none << refusal << refused << Kind::Refused
                                     << refused;
        // This is the only Published row: status 200, no error, a success reading and an empty
        // reason.
        QTest::newRow("200 success") << qint64(5000) << 200 << none << success << "" << Kind::Published << "";
    }
    // The reading's text is what the user reads of a refusal, and only a refusal can forget the login.
    void decide()
    {
        QFETCH(qint64, written);
        QFETCH(int, status);
        QFETCH(Error, error);
        QFETCH(Reading::Verdict, verdict);
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QFETCH(QString, why);
        const PostOutcome outcome =
            PostOutcome::decide({5000, written, status, error}, {verdict, text, true});
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.why, why);
        QCOMPARE(outcome.loginRejected, kind == Kind::Refused);
    }

    // A post without a body: nothing shows that it did not go.
    void noBodyIsNeverNotSent()
    {
        // With a zero body size, zero bytes written equals the whole body, so a connection failure
        // gives Unknown rather than NotSent.
        QCOMPARE(PostOutcome::decide({0, 0, 0, Error::ConnectionFailure}, {}).kind, Kind::Unknown);
    }

    // The same shapes from a real server: what the transport records of each decides it, and the server
    // sees each post once.
    void shapes_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("pictureBytes");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("why");
        // A 32 MiB picture (32 << 20 bytes) makes sure the reset after 20000 bytes lands well
        // before the body's end.
        QTest::newRow("reset before the body's end")
            << QJsonObject{{"reset_after_bytes", 20000}} << (32 << 20) << Kind::NotSent << kConnectionFailure;
        // The other rows post a 40000-byte picture, so the peer's misbehaviour comes after the
        // body is whole, as their Unknown kind expects.
        QTest::newRow("closed after the body")
            << QJsonObject{{"drop", true}} << 40000 << Kind::Unknown << kConnectionFailure;
        QTest::newRow("reset after the body")
            << QJsonObject{{"reset", true}} << 40000 << Kind::Unknown << kConnectionFailure;
        // The reply trickles out slowly; with the two-second deadline set in shapes, the request
        // times out after its body was sent.
        QTest::newRow("trickle past the deadline")
            << QJsonObject{{"trickle", 0.1}} << 40000 << Kind::Unknown << kTimedOut;
        QTest::newRow("502 html") << QJsonObject{{"status", 502},
                                                 {"body", "<html><body>Bad Gateway</body></html>"},
                                                 {"content_type", "text/html"}}
                                  << 40000 << Kind::Unknown
                                  << "Server responded with an error (502 bad gateway)";
        QTest::newRow("503 html") << QJsonObject{{"status", 503},
                                                 {"body", "<html><body>Busy</body></html>"},
                                                 {"content_type", "text/html"}}
                                  << 40000 << Kind::Unknown
                                  << "Server responded with an error (503 service unavailable)";
        QTest::newRow("500 with the network's refusal")
            << QJsonObject{{"status", 500}, {"json", QJsonObject{{"error", "system busy"}}}} << 40000
            << Kind::Refused << "system busy";
        QTest::newRow("200 cut off after its headers")
            << QJsonObject{{"cut_after_bytes", 5}} << 40000 << Kind::Unknown << kConnectionFailure;
        QTest::newRow("200 unreadable")
            << QJsonObject{{"body", "<html>upstream busy</html>"}, {"content_type", "text/html"}} << 40000
            << Kind::Unknown << kUnreadable;
        // A one-second delay stays inside the request's deadline, so the post still ends
        // Published.
        QTest::newRow("200 late within the deadline")
            << QJsonObject{{"delay", 1}} << 40000 << Kind::Published << "";
    }
    void shapes()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, pictureBytes);
        QFETCH(Kind, kind);
        QFETCH(QString, why);
        // Every rule is bound to /post, the path this request posts to.
        rule.insert("path", "/post");
        m_peer.script(rule);
        HttpFormRequest request(m_peer.url("post"));
        request.setPostValueForKey("once", "status");
        // The multipart form carries a status field and a GIF-typed picture of repeated 'g' bytes,
        // sized by the row.
        request.addDataWithFileNameAndContentTypeForKey(QByteArray(pictureBytes, 'g'), "a.gif", "image/gif",
                                                        "pic");
        // Only trickle rows get a short deadline, so the slow reply passes it while the 60-second
        // wait in run still outlasts it.
        if (rule.contains("trickle"))
            request.setDeadlineSeconds(2);
        // The result of run is not checked: the outcome comes from what the request recorded,
        // whether it finished or not.
        run(request, 60000);
        const PostOutcome outcome = PostOutcome::of(request, readJson);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.why, why);
        QTest::qWait(300); // the stack would resend within milliseconds
        // Exactly one /post request must reach the peer, so no failure led to an automatic resend.
        QCOMPARE(m_peer.requests("/post").size(), 1);
    }

    // The refused connection: nothing listens, nothing went out.
    void refusedConnectionIsNotSent()
    {
        // Nothing is expected to listen on loopback port 1, so the connection is refused before
        // any body byte is written.
        HttpFormRequest request(QUrl("http://127.0.0.1:1/post"));
        request.addDataWithFileNameAndContentTypeForKey(QByteArray(40000, 'g'), "a.gif", "image/gif", "pic");
        // run gives false here because the request ends without finishing.
        QVERIFY(!run(request));
        const PostOutcome outcome = PostOutcome::of(request, readJson);
        QCOMPARE(outcome.kind, Kind::NotSent);
        QCOMPARE(outcome.why, kConnectionFailure);
    }
};

MIRVO_TEST_MAIN(TestPostOutcome)
#include "tst_postoutcome.moc"
