/*
 * Checks NetworkConfig's per-network defaults and how values in the config file override them.
 * Each test starts from a removed config file and a reloaded Config, so a value set in one test
 * never leaks into the next. With no settings, every listed network has an https API base on its
 * public host and no keys. Once keys are set, the missing-key reports go empty and URLs are joined
 * below the configured base.
 */
#include "support/TestEnv.h"

#include "platform/net/NetworkConfig.h"
#include "platform/store/Config.h"

#include <QApplication>
#include <QFile>

using platform::NetworkConfig;
using N = NetworkConfig::Network;

class TestNetworkConfig : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function, so each one starts from a config with no file
    // behind it.
    void init()
    {
        QFile::remove(mirvotest::TestEnv::instance().configPath());
        platform::Config::reload();
    }

    void defaultsAreRealHostsOverHttpsWithoutKeys_data()
    {
        QTest::addColumn<N>("network");
        QTest::addColumn<QString>("host");
        QTest::newRow("sina") << N::SinaWeibo << "api.t.sina.com.cn";
        QTest::newRow("tencent") << N::TencentWeibo << "open.t.qq.com";
        QTest::newRow("renren") << N::Renren << "api.renren.com";
        QTest::newRow("kaixin") << N::Kaixin001 << "api.kaixin001.com";
        QTest::newRow("qzone") << N::Qzone << "graph.qq.com";
    }
    void defaultsAreRealHostsOverHttpsWithoutKeys()
    {
        QFETCH(N, network);
        QFETCH(QString, host);
        QCOMPARE(NetworkConfig::apiBase(network).scheme(), QStringLiteral("https"));
        QCOMPARE(NetworkConfig::apiBase(network).host(), host);
        QVERIFY(!NetworkConfig::hasKeys(network));
        const QString text = NetworkConfig::missingKeysText(network);
        // The missing-keys text must name the first missing key and the config file's path, so the
        // reader knows what to add and where.
        QVERIFY2(text.contains(NetworkConfig::missingKeys(network).first()), qPrintable(text));
        QVERIFY(text.contains(platform::Config::path()));
    }

    void settingsOverrideDefaults()
    {
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig("sinaweibo/apiBase", "http://127.0.0.1:8080/api");
        env.setConfig("sinaweibo/appKey", "1234567890");
        // With apiBase and appKey set, appSecret is the one name left in the list.
        QCOMPARE(NetworkConfig::missingKeys(N::SinaWeibo), QStringList{"sinaweibo/appSecret"});
        env.setConfig("sinaweibo/appSecret", "0123456789abcdef0123456789abcdef");
        QVERIFY(NetworkConfig::hasKeys(N::SinaWeibo));
        QCOMPARE(NetworkConfig::missingKeysText(N::SinaWeibo), QString());
        QCOMPARE(NetworkConfig::appKey(N::SinaWeibo), QStringLiteral("1234567890"));
        // Paths join below the configured address, the query kept exactly as written.
        QCOMPARE(NetworkConfig::apiUrl(N::SinaWeibo, "statuses/friends.json?&user_id=7&count=400").toString(),
                 QStringLiteral("http://127.0.0.1:8080/api/statuses/friends.json?&user_id=7&count=400"));
        // A leading slash does not reset the path to the host root: the result still lands under
        // /api.
        QCOMPARE(NetworkConfig::apiUrl(N::SinaWeibo, "/oauth/access_token").toString(),
                 QStringLiteral("http://127.0.0.1:8080/api/oauth/access_token"));
    }
};

MIRVO_TEST_MAIN(TestNetworkConfig)
#include "tst_networkconfig.moc"
