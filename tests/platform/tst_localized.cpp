/*
 * Checks that localized text falls back to English. A temporary bundle holds an English table and
 * a French one with one empty entry, and the environment points lookups at it. Each data row picks
 * a language and a key and compares the text returned. The environment is changed once for the
 * whole case and put back at its end.
 */
#include "support/TestEnv.h"

#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Writes the table as <bundle>/<lang>.lproj/Localizable.json. If the open fails, QVERIFY records
// the failure and returns from this helper only, so the caller goes on without the table.
void writeTable(const QString &bundle, const QString &lang, const QJsonObject &table)
{
    QDir(bundle).mkpath(lang + QStringLiteral(".lproj"));
    QFile f(bundle + QLatin1Char('/') + lang + QStringLiteral(".lproj/Localizable.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(table).toJson());
}
} // namespace

class TestLocalized : public QObject {
    Q_OBJECT
    QTemporaryDir m_bundle;
    // The values of the two variables from before the case, put back by cleanupTestCase.
    QByteArray m_savedBundle, m_savedLanguage;

private slots:
    void initTestCase()
    {
        m_savedBundle = qgetenv("MIRVOGIF_BUNDLE");
        m_savedLanguage = qgetenv("MIRVOGIF_LANGUAGE");
        writeTable(m_bundle.path(), "en", {{"Sync", "Your GIFs are in Documents"}, {"Back", "Back"}});
        // The empty "Sync" entry is what the "French, left empty" row relies on: an empty
        // translation is treated like a missing one.
        writeTable(m_bundle.path(), "fr", {{"Back", "Retour"}, {"Sync", ""}});
        qputenv("MIRVOGIF_BUNDLE", m_bundle.path().toUtf8());
        // Reset after the variable changes, since every row expects lookups to use the temporary
        // bundle.
        platform::Bundle::reset();
    }
    void cleanupTestCase()
    {
        qputenv("MIRVOGIF_BUNDLE", m_savedBundle);
        qputenv("MIRVOGIF_LANGUAGE", m_savedLanguage);
        platform::Bundle::reset();
        platform::reloadLocalized();
    }

    void languagesWithoutATextFallBackToEnglish_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << "en"
                                 << "Sync"
                                 << "Your GIFs are in Documents";
        QTest::newRow("French, translated") << "fr"
                                            << "Back"
                                            << "Retour";
        QTest::newRow("French, left empty") << "fr"
                                            << "Sync"
                                            << "Your GIFs are in Documents";
        QTest::newRow("C locale") << "C"
                                  << "Sync"
                                  << "Your GIFs are in Documents";
        QTest::newRow("Chinese, no table") << "zh-Hans"
                                           << "Sync"
                                           << "Your GIFs are in Documents";
        QTest::newRow("no text anywhere") << "fr"
                                          << "Cancel"
                                          << "Cancel";
    }
    void languagesWithoutATextFallBackToEnglish()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        qputenv("MIRVOGIF_LANGUAGE", language.toUtf8());
        // The language comes from the environment, so the tables are reloaded after each change.
        // Without this, every row would see whatever language was loaded first.
        platform::reloadLocalized();
        QCOMPARE(platform::L(key), text);
    }
};

MIRVO_TEST_MAIN(TestLocalized)
#include "tst_localized.moc"
