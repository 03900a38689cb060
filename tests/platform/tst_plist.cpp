/*
 * Exercises Plist's XML property-list reading and writing. A map holding every supported value
 * type is written to a file, read back, and compared both as values and as raw XML. Hand-written
 * documents are parsed from memory or refused with an error. A failed read or write gives an
 * invalid result and an error message. Files go to the test environment's home directory.
 */
#include "support/TestEnv.h"

#include "platform/store/Plist.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>

using platform::Plist;

class TestPlist : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryType()
    {
        QVariantMap nested{{"empty dict", QVariantMap()}, {"empty list", QVariantList()}};
        // Covers escaping, an empty string, negative and large 64-bit integers, a real, both
        // booleans, a UTC date, bytes holding a zero and 0xff, and nested empty lists and dicts.
        // The explicit length 10 keeps the bytes after the leading zero.
        const QVariantMap root{
            {"string", QString("中文 & <tag> \"quoted\"")},
            {"empty", QString("")},
            {"int", qint64(-42)},
            {"big", qint64(9007199254740993LL)},
            {"real", 0.1},
            {"yes", true},
            {"no", false},
            {"date", QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7), Qt::UTC)},
            {"data", QByteArray("\x00\x01\xff binary", 10)},
            {"list", QVariantList{QString("a"), qint64(1), QVariantList{QString("deep")}, nested}},
        };
        const QString path = QDir(mirvotest::TestEnv::instance().home()).filePath("round.plist");
        QVERIFY(Plist::write(path, root));
        QString error;
        const QVariant back = Plist::read(path, &error);
        QVERIFY2(back.isValid(), qPrintable(error));
        QCOMPARE(back.toMap(), root);
        // Map equality alone could accept a value that came back as another numeric type; these
        // checks pin each value to its own type.
        QCOMPARE(back.toMap().value("int").metaType().id(), QMetaType::LongLong);
        QCOMPARE(back.toMap().value("real").metaType().id(), QMetaType::Double);
        QCOMPARE(back.toMap().value("data").metaType().id(), QMetaType::QByteArray);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        // The raw file is checked too: the date is written in UTC with a Z suffix, and the large
        // integer is written with all its digits exactly.
        QVERIFY(xml.contains("<plist version=\"1.0\">"));
        QVERIFY(xml.contains("<date>2011-03-04T05:06:07Z</date>"));
        QVERIFY(xml.contains("<true/>"));
        QVERIFY(xml.contains("<integer>9007199254740993</integer>"));
    }

    void readsHandWrittenFiles_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QVariant>("expected"); // invalid: the file must be refused
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
        QTest::newRow("dict") << head + "<dict><key>[微笑]</key><string>smile.png</string>"
                                        "<key>n</key><integer> 7 </integer></dict></plist>"
                              << QVariant(QVariantMap{{"[微笑]", QString("smile.png")}, {"n", qint64(7)}});
        QTest::newRow("empty string element") << head + "<array><string/><real>2.5</real></array></plist>"
                                              << QVariant(QVariantList{QString(), 2.5});
        QTest::newRow("wrapped base64")
            << head + "<data>\n\taGVs\n\tbG8=\n</data></plist>" << QVariant(QByteArray("hello"));
        QTest::newRow("not xml") << QByteArray("hello") << QVariant();
        QTest::newRow("other root") << QByteArray("<html><dict/></html>") << QVariant();
        QTest::newRow("empty plist") << head + "</plist>" << QVariant();
        QTest::newRow("key without value") << head + "<dict><key>a</key></dict></plist>" << QVariant();
        QTest::newRow("value without key") << head + "<dict><string>a</string></dict></plist>" << QVariant();
        QTest::newRow("bad integer") << head + "<integer>12abc</integer></plist>" << QVariant();
        QTest::newRow("bad date") << head + "<date>yesterday</date></plist>" << QVariant();
        QTest::newRow("unknown element") << head + "<set>1</set></plist>" << QVariant();
        QTest::newRow("truncated") << head + "<dict><key>a</key><string>b" << QVariant();
        // Built from the inside out: the empty list plus 19 wraps makes 20 levels, matching the 20
        // array tags below.
        QVariant twentyDeep = QVariantList{};
        for (int i = 1; i < 20; ++i)
            twentyDeep = QVariantList{twentyDeep};
        QTest::newRow("20 nested arrays")
            << head + QByteArray("<array>").repeated(20) + QByteArray("</array>").repeated(20) + "</plist>"
            << twentyDeep;
        // Nesting this deep, whether closed or not, must be refused with an error rather than
        // read.
        QTest::newRow("50000 nested arrays") << head + QByteArray("<array>").repeated(50000) +
                                                    QByteArray("</array>").repeated(50000) + "</plist>"
                                             << QVariant();
        QTest::newRow("50000 nested dicts, unclosed")
            << head + QByteArray("<dict><key>k</key>").repeated(50000) << QVariant();
    }
    void readsHandWrittenFiles()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QVariant, expected);
        QString error;
        const QVariant v = Plist::fromXml(xml, &error);
        // Refused rows must also leave a non-empty error message.
        if (!expected.isValid()) {
            QVERIFY(!v.isValid());
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(v.isValid(), qPrintable(error));
        QCOMPARE(v, expected);
    }

    void missingFileIsInvalid()
    {
        QString error;
        QVERIFY(!Plist::read("/nonexistent/face.plist", &error).isValid());
        QVERIFY(!error.isEmpty());
        // Reading without an error pointer is allowed; an empty path simply gives an invalid
        // value.
        QVERIFY(!Plist::read(QString()).isValid());
    }

    void unsupportedValueLeavesTheFileAlone()
    {
        const QString path = QDir(mirvotest::TestEnv::instance().home()).filePath("keep.plist");
        QVERIFY(Plist::write(path, QVariantMap{{"Rated", QString("Yes")}}));
        QString error;
        // A QPoint has no plist form, so the write fails with an error. The read below shows that
        // the file's earlier contents are still there.
        QVERIFY(!Plist::write(path, QVariantMap{{"point", QPoint(1, 2)}}, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(Plist::read(path).toMap().value("Rated").toString(), QString("Yes"));
    }
};

MIRVO_TEST_MAIN(TestPlist)
#include "tst_plist.moc"
