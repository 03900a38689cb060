/*
 * Tests the OAuth 1.0 signing helpers alongside the XAuthAISHttp encoders. HMAC-SHA1 is checked
 * against known answers, then each signing step in order: parameters are collected from the query
 * and the form body, normalized and sorted, joined with the base URI into the base string, and
 * signed with a key built from both secrets. The header and form-field builders are checked by
 * recomputing their signature from the same inputs. Both percent encoders are checked on reserved,
 * non-ASCII and broken UTF-16 text.
 */
#include "support/TestEnv.h"

#include "platform/net/HttpFormRequest.h"
#include "platform/net/OAuth1.h"
#include "share/XAuthAISHttp.h"

#include <QApplication>
#include <QRegularExpression>

using platform::OAuth1;

class TestOAuth1 : public QObject {
    Q_OBJECT
private slots:
    void hmacSha1KnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("digest");
        // Key four holds the bytes 1 through 25, built by the loop because no QByteArray
        // constructor fills a rising sequence.
        QByteArray key4;
        for (char c = 1; c <= 25; ++c)
            key4 += c;
        // RFC 2202, section 3.
        QTest::newRow("1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                           << QByteArray("b617318655057264e28bc0b6fb378c8ef146be00");
        QTest::newRow("2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                           << QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
        QTest::newRow("3") << QByteArray(20, '\xaa') << QByteArray(50, '\xdd')
                           << QByteArray("125d7342b9ac11cd91a39af48aa17b4f63f175d3");
        QTest::newRow("4") << key4 << QByteArray(50, '\xcd')
                           << QByteArray("4c9007f4026250c6bc8414f9bf50c86c2d7235da");
        QTest::newRow("5") << QByteArray(20, '\x0c') << QByteArray("Test With Truncation")
                           << QByteArray("4c1a03424b55e07fe7f27be1d58bb9324a9a5a04");
        // Rows 6 and 7 use 80-byte keys, longer than SHA-1's 64-byte block, so the HMAC must hash
        // the key first.
        QTest::newRow("6") << QByteArray(80, '\xaa')
                           << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                           << QByteArray("aa4ae5e15272d00e95705637ce8a3b55ed402112");
        QTest::newRow("7") << QByteArray(80, '\xaa')
                           << QByteArray(
                                  "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")
                           << QByteArray("e8e99d0f45237d786d6bbaa7965c7808bbff1a91");
    }
    void hmacSha1KnownAnswers()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, digest);
        // The digest is compared as lowercase hex, which is the form QByteArray::toHex gives.
        QCOMPARE(OAuth1::hmacSha1(data, key).toHex(), digest);
    }

    void rawHmacIsBase64OfUtf8()
    {
        const QString b64 =
            XAuthAISHttp::rawHMAC_SHA1EncodeStringUsingKey("what do ya want for nothing?", "Jefe");
        QCOMPARE(b64, QString::fromLatin1(
                          QByteArray::fromHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79").toBase64()));
        // A 20-byte digest in base64 is 28 characters: seven groups of four, with the last group
        // padded by one "=" because it holds only two bytes.
        QCOMPARE(b64.size(), 28);
        // Text and key are taken as UTF-8.
        QCOMPARE(XAuthAISHttp::rawHMAC_SHA1EncodeStringUsingKey("中文", "密钥"),
                 QString::fromLatin1(OAuth1::hmacSha1("中文", "密钥").toBase64()));
    }

    // RFC 5849 sections 3.1 and 3.4.1: the request
    //   POST /request?b5=%3D%253D&a3=a&c%40=&a2=r%20b   body: c2&a3=2+q
    void rfc5849Example()
    {
        const QUrl url("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b");
        const OAuth1::Credentials c{"9dagj38o78pch4q4", "j49sk3j29djd", "kkg2d1bg8f75shh5", "dh893hdasih9"};
        // Both the query and the form body are collected; the body's "+" becomes a space, so a3
        // appears twice, with the values "a" and "2 q".
        OAuth1::Params params = OAuth1::requestParameters(url, QByteArray("c2&a3=2+q"));
        params += {{"oauth_consumer_key", c.consumerKey},
                   {"oauth_token", c.token},
                   {"oauth_signature_method", "HMAC-SHA1"},
                   {"oauth_timestamp", "137131201"},
                   {"oauth_nonce", "7d8f3e4a"}};
        // The base string joins the method, the encoded base URI and the encoded normalized
        // parameters with "&". Values are therefore encoded twice: b5 decodes to "=%3D", is
        // encoded once as "%3D%253D", and then appears as "%253D%25253D".
        const QString base = OAuth1::signatureBaseString("POST", url, params);
        QCOMPARE(base,
                 QStringLiteral(
                     "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
                     "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%"
                     "3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_"
                     "token%3Dkkg2d1bg8f75shh5"));
        // The value printed in the RFC does not match its own base string; this is python3-oauthlib's.
        QCOMPARE(OAuth1::hmacSha1Base64(base, OAuth1::signingKey(c.consumerSecret, c.tokenSecret)),
                 QStringLiteral("r6/TJjbCOr97/+UU0NsvSne7s5g="));
    }

    void baseStringUri_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // The base URI lowercases the host and drops the query. It drops the port only when the
        // port is the scheme's default, so 80 under https is kept, and an empty path becomes "/".
        QTest::newRow("default http port") << "http://EXAMPLE.com:80/r%20v/X?id=123"
                                           << "http://example.com/r%20v/X";
        QTest::newRow("default https port") << "https://www.example.net:443/a?q=1"
                                            << "https://www.example.net/a";
        QTest::newRow("other port") << "https://www.example.net:8080/?q=1"
                                    << "https://www.example.net:8080/";
        QTest::newRow("https on 80") << "https://example.com:80/x"
                                     << "https://example.com:80/x";
        QTest::newRow("local peer") << "http://127.0.0.1:41234/statuses/upload.json"
                                    << "http://127.0.0.1:41234/statuses/upload.json";
        QTest::newRow("empty path") << "http://example.com"
                                    << "http://example.com/";
    }
    void baseStringUri()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(OAuth1::baseStringUri(QUrl(url)), expected);
    }

    void parameterCollection()
    {
        // An empty piece is skipped; "+" is a space; names and values are decoded, then encoded once.
        const QUrl url("http://h/statuses/friends.json?&user_id=12&count=400");
        // "%E4%B8%AD" decodes as UTF-8 to one Chinese character, "+" decodes to a space and "%7E"
        // to "~". The escaped "&" and "=" in b stay inside its value instead of splitting it.
        const OAuth1::Params params =
            OAuth1::requestParameters(url, QByteArray("a=%E4%B8%AD+%7E&b=x%26y%3Dz"));
        const OAuth1::Params expected{{"user_id", "12"}, {"count", "400"}, {"a", "中 ~"}, {"b", "x&y=z"}};
        QCOMPARE(params, expected);
        // Normalizing re-encodes each pair, so the space becomes %20 and "~" stays bare as an
        // unreserved character. Pairs sort by name in code order, so an upper-case "A" comes
        // before "a".
        QCOMPARE(OAuth1::normalizedParameters(params),
                 QStringLiteral("a=%E4%B8%AD%20~&b=x%26y%3Dz&count=400&user_id=12"));
        // Equal names sort by value.
        QCOMPARE(OAuth1::normalizedParameters({{"a", "z"}, {"a", "b"}, {"A", "q"}}),
                 QStringLiteral("A=q&a=b&a=z"));
    }

    void headerForm()
    {
        const QUrl url("https://api.example.com/statuses/update.json");
        OAuth1::Credentials c{"key", "sec ret", "tok", "tsec"};
        // A fixed nonce and timestamp make the header reproducible, so its signature can be
        // recomputed below.
        const QByteArray header =
            OAuth1::authorizationHeader(url, "POST", QByteArray("status=hi"), c, "N-1", 1300000000);
        QVERIFY(header.startsWith("OAuth "));
        QVERIFY(!header.contains("realm"));
        QVERIFY(header.contains("oauth_nonce=\"N-1\""));
        QVERIFY(header.contains("oauth_timestamp=\"1300000000\""));
        QVERIFY(header.contains("oauth_version=\"1.0\""));
        QVERIFY(header.contains("oauth_token=\"tok\""));
        // The signed set is the body's parameters plus every oauth_ field in the header except the
        // signature itself.
        const OAuth1::Params all = OAuth1::requestParameters(url, QByteArray("status=hi")) +
                                   OAuth1::Params{{"oauth_nonce", "N-1"},
                                                  {"oauth_timestamp", "1300000000"},
                                                  {"oauth_signature_method", "HMAC-SHA1"},
                                                  {"oauth_version", "1.0"},
                                                  {"oauth_consumer_key", "key"},
                                                  {"oauth_token", "tok"}};
        // The key is each secret percent-encoded and joined by "&", so the space in the consumer
        // secret becomes %20.
        const QString signature =
            OAuth1::hmacSha1Base64(OAuth1::signatureBaseString("POST", url, all), "sec%20ret&tsec");
        // The header carries the signature percent-encoded, so any "+", "/" or "=" from the base64
        // appears as an escape.
        QVERIFY(header.contains("oauth_signature=\"" + OAuth1::percentEncode(signature).toLatin1() + '"'));

        // Without a token: no "oauth_token", and the key ends in "&".
        c.token.clear();
        c.tokenSecret.clear();
        // With no nonce or timestamp given, the builder makes its own; GET with std::nullopt adds
        // no body parameters.
        const QByteArray anonymous = OAuth1::authorizationHeader(url, "GET", std::nullopt, c);
        QVERIFY(!anonymous.contains("oauth_token"));
        QCOMPARE(OAuth1::signingKey("sec ret", {}), QStringLiteral("sec%20ret&"));
        // A fresh nonce is an upper-case UUID.
        QVERIFY(
            QRegularExpression("oauth_nonce=\"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\"")
                .match(QString::fromLatin1(anonymous))
                .hasMatch());
    }

    void formFieldForm()
    {
        const QUrl url("https://api.example.com/oauth/request_token");
        // The form-field variant returns oauth_signature as its last field. Taking that field off
        // leaves exactly the set that was signed, which the recomputation below confirms.
        const OAuth1::Params fields = OAuth1::formFields(url, "GET", std::nullopt, {"key", "secret", {}, {}});
        QStringList names;
        for (const auto &f : fields)
            names << f.first;
        QCOMPARE(names.last(), QStringLiteral("oauth_signature"));
        OAuth1::Params signedPart = fields;
        const QString signature = signedPart.takeLast().second;
        QCOMPARE(OAuth1::hmacSha1Base64(OAuth1::signatureBaseString("GET", url, signedPart), "secret&"),
                 signature);
    }

    void encoders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rfc3986");
        QTest::addColumn<QString>("form");
        // In these rows the two encoders differ only on "~": OAuth1's RFC 3986 encoder leaves it
        // bare, while XAuthAISHttp::encodeURL writes %7E.
        QTest::newRow("unreserved") << "aZ09-._~"
                                    << "aZ09-._~"
                                    << "aZ09-._%7E";
        // "+" and "%" must be escaped, or a decoder would read them as a space or as the start of
        // an escape.
        QTest::newRow("reserved") << "a b&c=d%e+f/?#@"
                                  << "a%20b%26c%3Dd%25e%2Bf%2F%3F%23%40"
                                  << "a%20b%26c%3Dd%25e%2Bf%2F%3F%23%40";
        QTest::newRow("chinese") << "中"
                                 << "%E4%B8%AD"
                                 << "%E4%B8%AD";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void encoders()
    {
        QFETCH(QString, text);
        QFETCH(QString, rfc3986);
        QFETCH(QString, form);
        QCOMPARE(OAuth1::percentEncode(text), rfc3986);
        QCOMPARE(XAuthAISHttp::encodeURL(text), form);
    }

    void loneSurrogatesAreSignedAsTheyAreSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // A lone surrogate, whether at the start, at the end or doubled, becomes U+FFFD in UTF-8
        // (EF BF BD) in both encoders, so the signed text matches the sent text. A valid pair
        // encodes as one four-byte character.
        QTest::newRow("high at the end") << QStringLiteral("ab") + QChar(0xD800) << "ab%EF%BF%BD";
        QTest::newRow("low at the start") << QChar(0xDC00) + QStringLiteral("ab") << "%EF%BF%BDab";
        QTest::newRow("two highs") << QString(QChar(0xD83D)) + QChar(0xD83D) << "%EF%BF%BD%EF%BF%BD";
        QTest::newRow("a pair") << QStringLiteral("😀") << "%F0%9F%98%80";
    }
    void loneSurrogatesAreSignedAsTheyAreSent()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(XAuthAISHttp::encodeURL(text), encoded);
        QCOMPARE(platform::HttpFormRequest::encodeURL(text), encoded);
    }

    void nonces()
    {
        // The XAuthAISHttp nonce is 20 lowercase hex characters, while OAuth1's is the upper-case
        // UUID checked in headerForm; two calls of either in a row must differ.
        const QString a = XAuthAISHttp::createNonce();
        const QString b = XAuthAISHttp::createNonce();
        QVERIFY(QRegularExpression("^[0-9a-f]{20}$").match(a).hasMatch());
        QVERIFY(a != b);
        QVERIFY(OAuth1::newNonce() != OAuth1::newNonce());
    }
};

MIRVO_TEST_MAIN(TestOAuth1)
#include "tst_oauth1.moc"
