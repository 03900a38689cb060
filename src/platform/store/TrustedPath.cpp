/*
 * Resolves an absolute path one component at a time from "/", using O_PATH and O_NOFOLLOW
 * descriptors, so each check applies to the object actually opened. Every folder and entry must
 * belong to root or to the owner of the running program's file. Folders on the way may be writable
 * by others only when sticky, and the final object may not be writable by others at all. Links are
 * followed by hand, with their targets spliced into the remaining components. A successful walk
 * keeps the final descriptor, which procPath names, and checkContents then walks everything below
 * it. Each failure goes through fail, which records the problem and where it was found.
 */
#include "platform/store/TrustedPath.h"

#include "platform/store/Localized.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMostLinks = 40; // as the kernel allows
// Limits how many folders deep checkContentsOf goes, counting folders reached through link
// targets, before it gives up with TooManyLinks.
constexpr int kDeepest = 16;

// Entries owned by root are accepted alongside those of the program's owner.
bool theirs(const struct stat &st, unsigned owner)
{
    return st.st_uid == 0 || st.st_uid == owner;
}

bool othersWrite(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Works on text only, for messages: "/a/b" gives "/a", and both "/a" and "/" give "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

TrustedPath::TrustedPath(const QString &path, Expect expect)
{
    struct stat program {};
    // stat follows the /proc link to the executable, so the owner is that of the program file, not
    // of the process.
    if (::stat("/proc/self/exe", &program) != 0) {
        fail(Problem::Unreadable, QStringLiteral("/proc/self/exe"));
        return;
    }
    m_owner = program.st_uid;
    if (!path.startsWith(QLatin1Char('/'))) {
        fail(Problem::NotAbsolute, path);
        return;
    }

    // Used at the start, and again whenever an absolute link target restarts the walk. The root
    // itself may be writable by others only when it has the sticky bit.
    const auto openRoot = [this](int *fd) {
        *fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (*fd < 0 || ::fstat(*fd, &st) != 0)
            return fail(Problem::Unreadable, QStringLiteral("/"));
        if (!theirs(st, m_owner))
            return fail(Problem::OthersFolder, QStringLiteral("/"));
        if (othersWrite(st) && !(st.st_mode & S_ISVTX))
            return fail(Problem::OpenFolder, QStringLiteral("/"));
        return true;
    };

    // The guard closes whatever folder descriptor is held when a failure returns early; on success
    // it is handed over below and set to -1.
    int dir = -1;
    const auto closeDir = qScopeGuard([&dir] {
        if (dir >= 0)
            ::close(dir);
    });
    if (!openRoot(&dir))
        return;
    QString shown = QStringLiteral("/");
    // Empty parts are dropped, so "//a//b/" walks a and then b. "." is skipped, and ".." is opened
    // through the held folder, so it reaches the real parent.
    QStringList rest = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!rest.isEmpty()) {
        const QString name = rest.takeFirst();
        if (name == QLatin1String("."))
            continue;
        // O_NOFOLLOW on an O_PATH open yields the link itself, so its owner and target can be
        // checked before the link is followed.
        const int entry = ::openat(dir, QFile::encodeName(name).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const QString entryShown = name == QLatin1String("..") ? parentOf(shown) : joined(shown, name);
        if (entry < 0) {
            // ENOTDIR means a part on the way is not a folder, which is reported as missing, the
            // same as an absent name.
            fail(errno == ENOENT || errno == ENOTDIR ? Problem::Missing : Problem::Unreadable, entryShown);
            return;
        }
        struct stat st {};
        if (::fstat(entry, &st) != 0) {
            ::close(entry);
            fail(Problem::Unreadable, entryShown);
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            // In a sticky folder others may have made it; elsewhere only the folder's owner could have.
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            // An empty name makes readlinkat read the link that the descriptor itself refers to.
            const ssize_t n = ::readlinkat(entry, "", target.data(), target.size());
            ::close(entry);
            if (!theirs(st, m_owner)) {
                fail(Problem::OthersEntry, entryShown);
                return;
            }
            // A read that fills the whole buffer may have been cut short, so it is refused rather
            // than followed.
            if (n <= 0 || n >= target.size()) {
                fail(Problem::Unreadable, entryShown);
                return;
            }
            if (++links > kMostLinks) {
                fail(Problem::TooManyLinks, path);
                return;
            }
            target.truncate(n);
            // Relative targets resolve from the folder holding the link, which is still in dir.
            // For example, with rest {c}, a link to "../x" makes rest {.., x, c}.
            rest = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
            if (target.startsWith('/')) {
                ::close(dir);
                if (!openRoot(&dir))
                    return;
                shown = QStringLiteral("/");
            }
            continue;
        }
        // Decided after any link has been expanded, so the last part is the last part of the fully
        // resolved path.
        const bool last = rest.isEmpty();
        if (!theirs(st, m_owner)) {
            ::close(entry);
            fail(last ? Problem::OthersEntry : Problem::OthersFolder, entryShown);
            return;
        }
        // With Either, the final object may be a folder or a regular file, and it is checked by
        // the rule for whichever it turns out to be.
        const bool folder = expect == Expect::Folder || (expect == Expect::Either && S_ISDIR(st.st_mode));
        if (!last || folder) {
            if (!S_ISDIR(st.st_mode)) {
                ::close(entry);
                // A non-folder on the way is reported as missing, matching the ENOTDIR case above.
                fail(last ? Problem::WrongKind : Problem::Missing, entryShown);
                return;
            }
            // The folder asked for is held to the rule for what it holds: no sticky exception.
            if (othersWrite(st) && (last || !(st.st_mode & S_ISVTX))) {
                ::close(entry);
                fail(last ? Problem::WritableByOthers : Problem::OpenFolder, entryShown);
                return;
            }
        } else {
            if (!S_ISREG(st.st_mode)) {
                ::close(entry);
                fail(Problem::WrongKind, entryShown);
                return;
            }
            if (othersWrite(st)) {
                ::close(entry);
                fail(Problem::WritableByOthers, entryShown);
                return;
            }
        }
        ::close(dir);
        dir = entry;
        shown = entryShown;
    }
    // A path with no parts leaves the root descriptor here, so "/" itself is a valid result.
    m_fd = dir;
    dir = -1;
    m_where = shown;
}

TrustedPath::~TrustedPath()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Names the held descriptor through /proc, so later opens reach the checked object instead of
// resolving the path again; it is empty after a failure.
QString TrustedPath::procPath() const
{
    return m_fd >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(m_fd) : QString();
}

// Problems without a message of their own fall through to the general "cannot be looked at"
// sentence after the switch.
QString TrustedPath::describe(const QString &what, Problem problem, const QString &where)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::Missing:
        return L("%1 is missing (%2)").arg(what, where);
    case Problem::WritableByOthers:
    case Problem::OthersEntry:
        return where == what ? L("%1 could have been put there by another user").arg(what)
                             : L("%1 could have been put there by another user (%2)").arg(what, where);
    case Problem::OpenFolder:
        return L("%1 is in a folder that others can write to (%2)").arg(what, where);
    case Problem::OthersFolder:
        return L("%1 is in a folder of another user (%2)").arg(what, where);
    case Problem::WrongKind:
        return L("%1 is not what it should be (%2)").arg(what, where);
    case Problem::DanglingLink:
        return L("%1 holds a link to something missing (%2)").arg(what, where);
    case Problem::NotAbsolute:
    case Problem::TooManyLinks:
    case Problem::Unreadable:
        break;
    }
    return L("%1 cannot be looked at (%2)").arg(what, where);
}

// Returns false so callers can record a failure and return in one statement. Any descriptor
// already held is closed, so procPath is empty after a failure.
bool TrustedPath::fail(Problem problem, const QString &where)
{
    m_problem = problem;
    m_where = where;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    return false;
}

// The folders whose contents are checked or being checked, so that links among them are walked once.
struct TrustedPath::Visited {
    // Device and inode identify a folder however it was reached, whether directly or through a
    // link.
    std::set<std::pair<dev_t, ino_t>> folders;
};

bool TrustedPath::checkContents()
{
    if (!ok())
        return false;
    // An O_PATH descriptor cannot be listed, so the folder is reopened for reading through the
    // held descriptor rather than by name.
    const int dir = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(Problem::Unreadable, m_where);
    Visited visited;
    return checkContentsOf(dir, m_where, 0, visited);
}

// Takes over dirFd.
bool TrustedPath::checkContentsOf(int dirFd, const QString &shown, int depth, Visited &visited)
{
    DIR *d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return fail(Problem::Unreadable, shown);
    }
    const auto closeD = qScopeGuard([d] { ::closedir(d); });
    // Checked after fdopendir, so the guard still closes the stream on this early return.
    if (depth > kDeepest)
        return fail(Problem::TooManyLinks, shown);
    struct stat self {};
    if (::fstat(::dirfd(d), &self) != 0)
        return fail(Problem::Unreadable, shown);
    // A folder already in the set is either finished or higher up in the current recursion, so
    // returning true here ends link cycles.
    if (!visited.folders.insert({self.st_dev, self.st_ino}).second)
        return true;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QString entryShown = joined(shown, QFile::decodeName(name));
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW describes a link itself, so the link's own owner is checked before
        // its target is.
        if (::fstatat(::dirfd(d), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(Problem::Unreadable, entryShown);
        if (!theirs(st, m_owner))
            return fail(Problem::OthersEntry, entryShown);
        if (S_ISLNK(st.st_mode)) {
            if (!checkLinkedTo(entryShown, depth, visited))
                return false;
            continue;
        }
        // Unlike folders on the walk, contents get no sticky exception.
        if (othersWrite(st))
            return fail(Problem::WritableByOthers, entryShown);
        // Other kinds of entry, such as regular files, only need to pass the owner and writability
        // checks above.
        if (S_ISDIR(st.st_mode)) {
            const int sub =
                ::openat(::dirfd(d), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return fail(Problem::Unreadable, entryShown);
            if (!checkContentsOf(sub, entryShown, depth + 1, visited))
                return false;
        }
    }
    return true;
}

// The link is ours, but what it leads to may be anyone's: that is walked from "/" as any path is.
bool TrustedPath::checkLinkedTo(const QString &link, int depth, Visited &visited)
{
    // The link's own path is walked afresh from "/", so every folder on the way to its target is
    // checked too.
    const TrustedPath target(link, Expect::Either);
    if (target.isMissing())
        return fail(Problem::DanglingLink, link);
    if (!target.ok())
        return fail(target.problem(), target.where());
    struct stat st {};
    if (::fstat(target.fd(), &st) != 0)
        return fail(Problem::Unreadable, target.where());
    // A target that is not a folder has nothing below it to check.
    if (!S_ISDIR(st.st_mode))
        return true;
    const int dir = ::openat(target.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(Problem::Unreadable, target.where());
    return checkContentsOf(dir, target.where(), depth + 1, visited);
}

} // namespace platform
