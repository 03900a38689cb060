#pragma once
#include <QString>
#include <QStringList>

namespace mirvotest {

// Which entries of some folders are opened or read from now on, by anyone, by name ("(a folder)" for a
// watched folder itself). Over inotify, which sees opens and reads, not looks (stat).
class OpenWatch {
public:
    explicit OpenWatch(const QStringList &folders);
    ~OpenWatch();
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool isWatching() const { return m_fd >= 0; }
    // Since the watch began or the last call.
    QStringList opened();

private:
    int m_fd = -1;
};

} // namespace mirvotest
