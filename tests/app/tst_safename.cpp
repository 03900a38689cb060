/*
 * Checks SafeName::fileName, which turns a text, or several parts joined by a separator, into a
 * single file name. Readable names come through unchanged. Names with path separators, control or
 * format characters, a leading dot, no text at all, or too many bytes are rewritten. The result is
 * never empty, stays within kMaxBytes of UTF-8 and creates a file inside its own folder. Different
 * inputs must give different names, and a long name keeps a readable prefix.
 */
#include "support/TestEnv.h"

#include "platform/store/SafeName.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using platform::SafeName;

namespace {
// Builds a one-unit string, which is how the tests get a lone surrogate that fromUtf8 would not
// produce.
QString lone(char16_t unit)
{
    return QString(QChar(unit));
}
} // namespace

class TestSafeName : public QObject {
    Q_OBJECT
private slots:
    void readableNamesStay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "alice";
        QTest::newRow("email") << "foo.bar+tag@example.com";
        QTest::newRow("chinese") << QString::fromUtf8("张三_小号");
        QTest::newRow("space and dash") << "Mary Ann-Lee";
        // Dots inside a name stay; only a leading dot makes a name hidden.
        QTest::newRow("dot inside") << "a..b";
    }
    void readableNamesStay()
    {
        QFETCH(QString, text);
        QCOMPARE(SafeName::fileName(text), text);
    }

    void hostileNamesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("parent") << "../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("hidden") << ".hidden";
        QTest::newRow("dot") << ".";
        QTest::newRow("dotdot") << "..";
        QTest::newRow("empty") << "";
        QTest::newRow("absolute") << "/etc/passwd";
        // Backslash, NUL and newline must not reach the file name.
        QTest::newRow("backslash and nul") << QString("a\\b") + QChar(0) + "c";
        QTest::newRow("newline") << "line\nbreak";
        // The right-to-left override is a format character and must not appear in the result.
        QTest::newRow("bidi override") << QString::fromUtf8("evil\u202Egpj.exe");
        QTest::newRow("300 bytes") << QString(300, QLatin1Char('n'));
        QTest::newRow("300 bytes of slashes") << QString(300, QLatin1Char('/'));
        QTest::newRow("long chinese") << QString(120, QChar(0x4E2D)); // 360 bytes of UTF-8
    }
    void hostileNamesStayInTheirFolder()
    {
        QFETCH(QString, text);
        const QString name = SafeName::fileName(text);
        QVERIFY(!name.isEmpty());
        QVERIFY2(!name.contains('/') && !name.contains('\\') && !name.contains(QChar(0)), qPrintable(name));
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
        // The limit is in UTF-8 bytes, not characters, which is why the Chinese row matters.
        QVERIFY2(name.toUtf8().size() <= SafeName::kMaxBytes, qPrintable(name));
        for (const QChar c : name)
            QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                     qPrintable(name));

        // The file really lands in its folder, with a suffix as the callers add one.
        QTemporaryDir dir;
        // Writing inside the temporary folder and listing it, hidden files included, shows that
        // the name made exactly one file there and no subfolder.
        QFile f(dir.path() + '/' + name + ".userdata");
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
        f.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name + ".userdata"});
    }

    void differentNamesNeverShareAFile()
    {
        const QString longA = QString(300, QLatin1Char('a'));
        // Pairs here differ only in ways an escape could merge: a slash and its %2F spelling,
        // letter case, lone surrogates and the replacement character, and long names that share a
        // shortened prefix.
        const QStringList texts = {"a/b",
                                   "a%2Fb",
                                   "a_b",
                                   "a%b",
                                   "a~b",
                                   "",
                                   "%",
                                   "~",
                                   ".x",
                                   "%2Ex",
                                   "x.",
                                   "A",
                                   "a",
                                   longA,
                                   longA + "b",
                                   longA + "c",
                                   QString(150, QLatin1Char('a')) + "%2F",
                                   "a" + lone(0xD800),
                                   "a" + lone(0xDC00),
                                   QString::fromUtf8("a\uFFFD"),
                                   "a%uD800",
                                   QString::fromUtf8("\U0001F600"),
                                   QString(QChar(0xD83D)) + QChar(0xDE00) + "x"};
        QSet<QString> names;
        for (const QString &t : texts)
            names.insert(SafeName::fileName(t));
        // Any collision would shrink the set below the number of inputs.
        QCOMPARE(names.size(), texts.size());
    }

    void longNameKeepsAReadablePrefix()
    {
        // Shortening keeps at least the first 100 characters readable and puts a '~' in the name.
        const QString name = SafeName::fileName(QString(300, QLatin1Char('z')));
        QVERIFY(name.startsWith(QString(100, QLatin1Char('z'))));
        QVERIFY(name.contains('~'));
    }

    void joinedPartsStayApart()
    {
        // "%@.%@_item": screen name and login id.
        const QString ab_c = SafeName::fileName({"a.b", "c"}, '.');
        // Escaping the separator inside each part keeps "a.b"+"c" and "a"+"b.c" apart.
        const QString a_bc = SafeName::fileName({"a", "b.c"}, '.');
        QVERIFY(ab_c != a_bc);
        // The dot inside the login id becomes %2E while the joining dot stays literal; the Chinese
        // screen name is unchanged.
        QCOMPARE(SafeName::fileName({QString::fromUtf8("小明"), "me@x.com"}, '.'),
                 QString::fromUtf8("小明.me@x%2Ecom"));
        const QString longJoin = SafeName::fileName({QString(300, 'p'), "../../q"}, '.');
        QVERIFY(!longJoin.contains('/'));
        QVERIFY(longJoin.toUtf8().size() <= SafeName::kMaxBytes);
        // A single dot shows the joining dot survived shortening and no dot inside a part was left
        // as it was.
        QCOMPARE(longJoin.count('.'), 1);
    }
};

MIRVO_TEST_MAIN(TestSafeName)
#include "tst_safename.moc"
