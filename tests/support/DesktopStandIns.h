#pragma once
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace mirvotest {

// Recording stand-ins for the desktop's xdg-open, xdg-email and xdg-mime, put first on PATH for this test
// program (make one before the first address is opened: the desktop's handler is looked up once). Each
// records its arguments; xdg-mime names a handler for the schemes set with setHandledSchemes().
class DesktopStandIns {
public:
    DesktopStandIns();

    // The argument lists of every call of `program` ("xdg-open", ...), oldest first.
    QList<QStringList> calls(const QString &program) const;
    // Waits until `program` has been called `count` times.
    bool waitForCalls(const QString &program, int count, int timeoutMs = 5000) const;
    void setHandledSchemes(const QStringList &schemes);
    void clear();

private:
    QTemporaryDir m_dir;
};

} // namespace mirvotest
