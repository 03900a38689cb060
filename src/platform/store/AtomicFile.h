#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// Whole-file writes that either put all of the new bytes in place or leave the disk as it was: the bytes go
// to a temporary file beside the target with every write checked, and only a complete file is renamed into
// place. On a failure (a full disk, a file-size limit, no permission) the temporary file is removed, the
// old file keeps its bytes, and `error` says why in words a user can read. Any thread.
class AtomicFile {
public:
    // Replaces `path` with `bytes` (creating it when absent).
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

    // A new file in `dir` holding `bytes` that never replaces another: "<stem>.<suffix>", or when that name
    // is taken "<stem>-2.<suffix>", "<stem>-3.<suffix>" and so on. The name is claimed at the moment the
    // complete file moves in, so two writers racing for one name get two files. Returns the path, or an
    // empty text with `error` set.
    static QString createNew(const QString &dir, const QString &stem, const QString &suffix,
                             const QByteArray &bytes, QString *error = nullptr);
};

} // namespace platform
