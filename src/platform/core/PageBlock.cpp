/*
 * Maps anonymous memory rounded up to whole 2 MB huge pages, trims the mapping so it starts on a
 * huge-page boundary, and asks the kernel to back it with huge pages. Moves hand the mapping over,
 * and the destructor unmaps it.
 */
#include "platform/core/PageBlock.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace platform {

PageBlock::PageBlock(size_t bytes)
{
    constexpr size_t kHuge = size_t(2) << 20;
    // For 3 MB, usable is 4 MB and 6 MB is mapped. Zero bytes still gets one 2 MB page.
    const size_t usable = (std::max<size_t>(bytes, 1) + kHuge - 1) / kHuge * kHuge;
    const size_t asked = usable + kHuge; // room to start on a huge-page boundary
    void *p = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    // The spare 2 MB is split between the cut head and this tail, so exactly usable bytes stay
    // mapped: a start 1 MB past a boundary loses 1 MB at each end.
    if (const size_t tail = start + asked - (aligned + usable))
        munmap(reinterpret_cast<void *>(aligned + usable), tail);
    madvise(reinterpret_cast<void *>(aligned), usable, MADV_HUGEPAGE);
    m_data = reinterpret_cast<void *>(aligned);
    m_size = usable;
}

PageBlock::~PageBlock()
{
    if (m_data)
        munmap(m_data, m_size);
}

PageBlock::PageBlock(PageBlock &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

PageBlock &PageBlock::operator=(PageBlock &&other) noexcept
{
    if (this != &other) {
        if (m_data)
            munmap(m_data, m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

} // namespace platform
