/*
 * Mounts a small tmpfs over the test home so tests meet a nearly full disk, and hands out Room
 * guards that use up its space or its inodes while they live. The constructor empties the home,
 * mounts, then makes the folders again on the new file system. leaveRoom() and leaveNoNewFile()
 * fill the mounted disk, and each Room's destructor removes what it made. Without a mount,
 * leaveRoom() falls back to a size limit per file and leaveNoNewFile() gives null.
 */
#include "support/SmallDisk.h"
#include "support/TestEnv.h"

#include "platform/store/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace mirvotest {

namespace {
// With 4096-byte pages the whole disk holds 4 MiB.
constexpr int kDiskPages = 1024;
// Caps how many files and folders the disk can ever hold, so leaveNoNewFile() can use them all up
// quickly.
constexpr int kDiskFiles = 1024;
} // namespace

qint64 SmallDisk::pageSize()
{
    return ::sysconf(_SC_PAGESIZE);
}

SmallDisk::SmallDisk() : m_home(TestEnv::instance().home())
{
    TestEnv::instance().resetHome();
    const QByteArray options = "size=" + QByteArray::number(kDiskPages * pageSize()) +
                               ",nr_inodes=" + QByteArray::number(kDiskFiles) + ",mode=0700";
    // Mounting needs the right to do it; on failure the home stays the plain folder just emptied.
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_home).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
    if (!m_mounted)
        qInfo("No file system could be mounted over the home; each file's size is limited instead.");
    // Run again because the mount hides the folders that resetHome() made underneath.
    platform::Paths::ensure();
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_home).constData(), MNT_DETACH);
    TestEnv::instance().resetHome();
}

std::unique_ptr<SmallDisk::Room> SmallDisk::leaveRoom(int pages, const QString &growing) const
{
    std::unique_ptr<Room> room(new Room);
    const qint64 page = pageSize();
    if (!m_mounted) {
        // The file's size rounded up to whole pages: 5000 bytes with 4096-byte pages gives 8192,
        // so leaving 2 pages sets a limit of 16384.
        const qint64 taken = (QFileInfo(growing).size() + page - 1) / page * page;
        room->m_limit = std::make_unique<FileSizeLimit>(rlim_t(taken + pages * page));
        return room;
    }
    struct statvfs st {};
    // The fill is counted in blocks of f_frsize, so a block size other than the page size is
    // refused, as is a disk with fewer free blocks than asked; the room then holds nothing.
    if (::statvfs(QFile::encodeName(m_home).constData(), &st) != 0 || qint64(st.f_frsize) != page ||
        qint64(st.f_bavail) < pages) {
        qWarning("The small disk has no %d pages free.", pages);
        return room;
    }
    room->m_filler = m_home + QStringLiteral("/.filler");
    const int fd =
        ::open(QFile::encodeName(room->m_filler).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // With 1000 blocks free and 3 asked, 997 pages are allocated.
    const off_t length = off_t(qint64(st.f_bavail) - pages) * page;
    if (fd < 0 || (length > 0 && ::fallocate(fd, 0, 0, length) != 0))
        qWarning("The small disk could not be filled.");
    if (fd >= 0)
        ::close(fd);
    return room;
}

std::unique_ptr<SmallDisk::Room> SmallDisk::leaveNoNewFile() const
{
    if (!m_mounted)
        return nullptr;
    std::unique_ptr<Room> room(new Room);
    room->m_fillerFolder = m_home + QStringLiteral("/.fillers");
    QDir().mkpath(room->m_fillerFolder);
    // Makes empty files until open fails, which on this disk happens once no inode is left.
    for (int n = 0;; ++n) {
        const QByteArray name = QFile::encodeName(room->m_fillerFolder) + '/' + QByteArray::number(n);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            break;
        ::close(fd);
    }
    return room;
}

SmallDisk::Room::~Room()
{
    if (!m_filler.isEmpty())
        QFile::remove(m_filler);
    if (!m_fillerFolder.isEmpty())
        QDir(m_fillerFolder).removeRecursively();
}

} // namespace mirvotest
