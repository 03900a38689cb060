#pragma once
#include <QString>

namespace platform {

// What the program runs or reads from its own installation must be what its owner or root put there: the
// file or folder, and every folder on the way to it, may be writable by no one else (a folder above it may
// be others' to write when it has the sticky bit, which keeps them from replacing what is not theirs). The
// way is walked from "/" one entry at a time through descriptors, links included (a link is followed only
// when it, too, is theirs), so that what is checked is what is opened, whatever another user changes
// meanwhile. Any thread; a TrustedPath owns its descriptor. Its findings are worded only on demand: the
// bundle that holds the words is itself checked with it.
class TrustedPath {
public:
    enum class Expect { File, Folder, Either }; // Either: a file or a folder, each under its own rule
    enum class Problem {
        None,
        Missing,          // where: the first entry not found
        NotAbsolute,      // where: the path
        WrongKind,        // where: not a regular file, or not a folder
        WritableByOthers, // where: the file, or a folder inside a checked folder
        OthersEntry,      // where: a file, folder or link owned by another user
        OpenFolder,       // where: a folder on the way that others can write to
        OthersFolder,     // where: a folder on the way owned by another user
        TooManyLinks,     // where: the path
        DanglingLink,     // where: a link inside a checked folder that leads to nothing
        Unreadable,       // where: what could not be looked at
    };

    // The owner whose files are trusted besides root's: the owner of the running program's file.
    TrustedPath(const QString &path, Expect expect);
    ~TrustedPath();
    TrustedPath(const TrustedPath &) = delete;
    TrustedPath &operator=(const TrustedPath &) = delete;

    bool ok() const { return m_problem == Problem::None; }
    bool isMissing() const { return m_problem == Problem::Missing; }
    Problem problem() const { return m_problem; }
    // What is at fault, as a path from "/" with the links on the way resolved.
    QString where() const { return m_where; }
    // The descriptor (O_PATH) while ok(): open it again through procPath() to use the very file checked.
    int fd() const { return m_fd; }
    QString procPath() const;
    // For a folder: also nothing inside it, at any depth, may be writable by others or another user's, and
    // what a link inside it leads to is walked and checked as any path is (a link to nothing is refused:
    // anyone may later fill a sticky folder). Sets problem() and where() when something is at fault.
    bool checkContents();

    // Why `what` is refused, for the user: names `what` and the folder, file or link at fault.
    static QString describe(const QString &what, Problem problem, const QString &where);

private:
    struct Visited;
    bool fail(Problem problem, const QString &where);
    bool checkContentsOf(int dirFd, const QString &shown, int depth, Visited &visited);
    bool checkLinkedTo(const QString &link, int depth, Visited &visited);
    int m_fd = -1;
    unsigned m_owner = 0;
    Problem m_problem = Problem::None;
    QString m_where;
};

} // namespace platform
