#pragma once
#include "support/FileSizeLimit.h"

#include <QString>
#include <memory>

namespace mirvotest {

// The application home on a disk with little room, as on a nearly full laptop: a small tmpfs mounted over
// the home (the tests run as root), its folders made anew on it. leaveRoom() fills it so that a given number
// of pages stays free. Where nothing can be mounted, the room is instead how far any file of this process
// may grow (FileSizeLimit), which a nearly full disk resembles for one file; then verify nothing while the
// room is held. Going, the disk is unmounted and the home empty.
class SmallDisk {
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    static qint64 pageSize();

    // While the returned guard lives, only `pages` pages are free. `growing` names a file that grows in
    // place (an appended log): without a mount, its own last page is counted as taken.
    class Room {
    public:
        ~Room();
        Room(const Room &) = delete;
        Room &operator=(const Room &) = delete;

    private:
        friend class SmallDisk;
        Room() = default;
        QString m_filler;
        QString m_fillerFolder;
        std::unique_ptr<FileSizeLimit> m_limit;
    };
    [[nodiscard]] std::unique_ptr<Room> leaveRoom(int pages, const QString &growing = {}) const;
    // While the returned guard lives, not even an empty file can be made: the disk has no inode left. Null
    // where nothing could be mounted.
    [[nodiscard]] std::unique_ptr<Room> leaveNoNewFile() const;

private:
    QString m_home;
    bool m_mounted = false;
};

} // namespace mirvotest
