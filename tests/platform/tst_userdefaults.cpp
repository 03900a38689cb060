#include "support/TestEnv.h"

#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

using platform::UserDefaults;

namespace {

QString defaultsPath()
{
    return platform::Paths::library() + QStringLiteral("/Preferences/defaults.ini");
}

// Every key as Qt's settings read it from `path` afresh: through a new name, since Qt trusts what it read
// before of a file of the same name, size and time.
QVariantMap readByQt(const QString &path)
{
    QTemporaryDir alias;
    const QString link = alias.filePath("read.ini");
    if (!QFile::link(path, link))
        return {};
    const QSettings settings(link, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

const char16_t kControls[] = {'a', '\t', 'b', '\n', 'c', 0x01, 'F', '\r', '7', 0, '1', 0x7F, 'e'};

// Values that Qt's INI format has to escape, quote or type, and keys it has to escape or group.
const QList<QPair<QString, QVariant>> &awkwardValues()
{
    static const QList<QPair<QString, QVariant>> values{
        {"gifSize", 200},
        {"yes", true},
        {"real", 0.1},
        {"spaces around", QString("  a b  ")},
        {"separators", QString("a,b;c=d#e[f]")},
        {"quotes and backslashes", QString(R"(say "hi" \ C:\path\)")},
        {"controls before hex digits", QString::fromUtf16(kControls, std::size(kControls))},
        {"leading at", QString("@home")},
        {"a type's name", QString("@Invalid()")},
        {"unicode", QString::fromUtf8("张三 😀 é")},
        {"lone surrogate", QString(QChar(0xD800)) + QString("x")},
        {"empty", QString("")},
        {"list", QStringList{"a", "b,c", " d ", "@e", ""}},
        {"one-item list", QStringList{"only"}},
        {"empty list", QStringList{}},
        {"bytes", QByteArray("\x00\x01\xff,\"\\ab=;", 11)},
        {"date", QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7), Qt::UTC)},
        {"size", QSize(3, 4)},
        {"sinaweibo/appKey", QString("grouped")},
        {"a/b/c", QString("deep")},
        {"General/x", QString("a group named General")},
        {"a b%c=d", QString("odd key")},
        {QString::fromUtf8("名字/键"), QString("unicode key and group")},
    };
    return values;
}

} // namespace

class TestUserDefaults : public QObject {
    Q_OBJECT
private slots:
    void init() { mirvotest::TestEnv::instance().resetHome(); }

    // A file Qt wrote itself (an existing user's) is read as Qt reads it, and once the defaults rewrite it,
    // Qt reads every value back as from its own file.
    void rewritesAFileQtWroteAsQtWouldReadIt()
    {
        {
            QSettings qt(defaultsPath(), QSettings::IniFormat);
            for (const auto &[key, value] : awkwardValues())
                qt.setValue(key, value);
        }
        const QVariantMap qtReads = readByQt(defaultsPath());
        QCOMPARE(qtReads.size(), awkwardValues().size());

        auto &defaults = UserDefaults::standard();
        for (const auto &[key, value] : awkwardValues())
            QVERIFY2(defaults.value(key) == qtReads.value(key), qPrintable(key));
        QString error;
        QVERIFY2(defaults.commit({{"gifSize", 120}}, &error), qPrintable(error));

        QVariantMap expected = qtReads;
        expected.insert("gifSize", "120");
        QCOMPARE(readByQt(defaultsPath()), expected);
        UserDefaults::reset();
        for (const auto &[key, value] : awkwardValues())
            QVERIFY2(UserDefaults::standard().value(key) == expected.value(key), qPrintable(key));
    }

    // What is set but not yet written waits for the next write, and is written when the defaults go, as
    // Qt's settings did; a removed group takes its keys with it.
    void setValuesWaitForTheNextWrite()
    {
        auto &defaults = UserDefaults::standard();
        defaults.setValue("a/b", "1");
        defaults.setValue("a/c", "2");
        defaults.setValue("ab", "3");
        QVERIFY(readByQt(defaultsPath()).isEmpty());
        QVERIFY(defaults.synchronize());
        QCOMPARE(readByQt(defaultsPath()), (QVariantMap{{"a/b", "1"}, {"a/c", "2"}, {"ab", "3"}}));

        defaults.remove("a");
        QVERIFY(!defaults.contains("a/b") && defaults.contains("ab"));
        UserDefaults::reset();
        QCOMPARE(readByQt(defaultsPath()), (QVariantMap{{"ab", "3"}}));
    }
};

MIRVO_TEST_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
