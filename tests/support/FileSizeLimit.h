#pragma once
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace mirvotest {

// While alive, no file of this process may grow past `bytes` (RLIMIT_FSIZE, as a full disk would stop it):
// a write past the limit fails with EFBIG instead of raising SIGXFSZ. Verify nothing while one is alive: a
// test log written to a file would be cut off too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
};

// Runs `step` on a disk that refuses every write and waits until `done` holds, or `timeoutMs` passes, before
// the disk takes writes again; true when `done` held. Verify afterwards.
template <typename Step, typename Done> bool onFullDisk(Step step, Done done, int timeoutMs = 15000)
{
    const FileSizeLimit full(0);
    step();
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace mirvotest
