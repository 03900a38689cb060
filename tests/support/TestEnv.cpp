#include "support/TestEnv.h"

#include "ScreenWiring.h"
#include "platform/Animation.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>

namespace mirvotest {

TestEnv &TestEnv::instance()
{
    static TestEnv env;
    return env;
}

TestEnv::TestEnv() : m_dir(std::make_unique<QTemporaryDir>())
{
    qputenv("MIRVOGIF_HOME", (m_dir->path() + QStringLiteral("/home")).toUtf8());
    qputenv("MIRVOGIF_CONFIG", (m_dir->path() + QStringLiteral("/config.ini")).toUtf8());
    if (qEnvironmentVariableIsEmpty("MIRVOGIF_BUNDLE"))
        qputenv("MIRVOGIF_BUNDLE", QByteArray(MIRVO_SOURCE_RESOURCES));
    qputenv("MIRVOGIF_LANGUAGE", "en");
    platform::Animation::setInstant(true);
    wireScreens(); // as the program does at start-up
    {
        // Test programs run side by side in one keyring: each keeps its own entries.
        QSettings config(configPath(), QSettings::IniFormat);
        config.setValue(QStringLiteral("keychain/service"),
                        QStringLiteral("MirvoGif_HD-test-%1").arg(QCoreApplication::applicationPid()));
    }
    platform::Config::reload();
    platform::Bundle::reset();
    platform::UserDefaults::reset();
    platform::Paths::ensure();
}

QString TestEnv::home() const
{
    return m_dir->path() + QStringLiteral("/home");
}
QString TestEnv::configPath() const
{
    return m_dir->path() + QStringLiteral("/config.ini");
}

void TestEnv::setConfig(const QString &key, const QVariant &value)
{
    {
        QSettings s(configPath(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    platform::Config::reload();
}

void TestEnv::resetHome()
{
    platform::UserDefaults::reset();
    QDir(home()).removeRecursively();
    platform::Paths::ensure();
}

QString testsDir()
{
    return QStringLiteral(MIRVO_TESTS_DIR);
}
QString peersDir()
{
    return testsDir() + QStringLiteral("/peers");
}
QString pythonExecutable()
{
    return QStringLiteral(MIRVO_PYTHON);
}

bool isChildWithoutKeyring()
{
    return qEnvironmentVariableIsSet("MIRVO_NO_KEYRING_CHILD");
}

bool runWithoutKeyring(const QString &testFunction, QByteArray *output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVO_NO_KEYRING_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {testFunction});
    const bool finished = child.waitForFinished(60000);
    if (output)
        *output = child.readAllStandardOutput() + child.readAllStandardError();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace mirvotest
