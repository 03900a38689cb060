/*
 * Writes one Python script under the names xdg-open, xdg-email and xdg-mime in a temporary
 * directory and puts that directory first on PATH. Each call appends its arguments as one JSON
 * array line to <name>.log beside the script; calls() reads those lines back.
 */
#include "support/DesktopStandIns.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace mirvotest {

namespace {
// The script chooses its behaviour by the name it was run as. Only a three-argument xdg-mime query
// for x-scheme-handler/<scheme> prints a handler, and only when the scheme is listed in the
// schemes file.
const char *kScript = R"(#!/usr/bin/python3
import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
name = os.path.basename(sys.argv[0])
with open(os.path.join(here, name + ".log"), "a", encoding="utf-8") as log:
    log.write(json.dumps(sys.argv[1:], ensure_ascii=False) + "\n")
if name == "xdg-mime" and len(sys.argv) == 4 and sys.argv[3].startswith("x-scheme-handler/"):
    try:
        handled = open(os.path.join(here, "schemes"), encoding="utf-8").read().split()
    except OSError:
        handled = []
    if sys.argv[3][len("x-scheme-handler/"):] in handled:
        print("stand-in-handler.desktop")
)";
} // namespace

DesktopStandIns::DesktopStandIns()
{
    for (const char *program : {"xdg-open", "xdg-email", "xdg-mime"}) {
        QFile f(m_dir.filePath(QString::fromLatin1(program)));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(kScript);
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // Changes PATH for this process and for the programs it starts afterwards.
    qputenv("PATH", (m_dir.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
}

QList<QStringList> DesktopStandIns::calls(const QString &program) const
{
    QList<QStringList> out;
    QFile log(m_dir.filePath(program + QStringLiteral(".log")));
    if (!log.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.isEmpty())
            out.append(QVariant(QJsonDocument::fromJson(line).array().toVariantList()).toStringList());
    return out;
}

bool DesktopStandIns::waitForCalls(const QString &program, int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return calls(program).size() >= count; }, timeoutMs);
}

// Replaces the whole list; the script splits it on whitespace, and an empty list means no scheme
// is handled.
void DesktopStandIns::setHandledSchemes(const QStringList &schemes)
{
    QFile f(m_dir.filePath(QStringLiteral("schemes")));
    if (f.open(QIODevice::WriteOnly))
        f.write(schemes.join(QLatin1Char('\n')).toUtf8());
}

void DesktopStandIns::clear()
{
    // Removes only the logs, so the handled schemes stay set.
    for (const char *program : {"xdg-open", "xdg-email", "xdg-mime"})
        QFile::remove(m_dir.filePath(QString::fromLatin1(program) + QStringLiteral(".log")));
}

} // namespace mirvotest
