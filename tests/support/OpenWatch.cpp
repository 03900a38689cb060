/*
 * Wraps a non-blocking inotify descriptor that watches each folder for opens and reads. If any
 * watch cannot be added, the descriptor is closed and set to -1, so isWatching() is false and
 * opened() returns nothing. opened() drains every queued event.
 */
#include "support/OpenWatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace mirvotest {

OpenWatch::OpenWatch(const QStringList &folders) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    for (const QString &folder : folders)
        if (m_fd >= 0 &&
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
}

OpenWatch::~OpenWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList OpenWatch::opened()
{
    QStringList names;
    char events[8192];
    for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(events + at);
            names << QString::fromUtf8(e->len ? e->name : "(a folder)");
            // Each record is a fixed header followed by `len` name bytes, so the next record
            // starts that far on.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    return names;
}

} // namespace mirvotest
