#pragma once
#include <cstddef>

namespace platform {

// Zeroed memory asked of the kernel in huge pages where it offers them, for large buffers touched whole
// soon after they are made: faulting in hundreds of small pages one by one can cost more than the work
// done in them. Throws std::bad_alloc when there is no memory.
class PageBlock {
public:
    explicit PageBlock(size_t bytes);
    ~PageBlock();
    PageBlock(const PageBlock &) = delete;
    PageBlock &operator=(const PageBlock &) = delete;
    PageBlock(PageBlock &&other) noexcept;
    PageBlock &operator=(PageBlock &&other) noexcept;

    void *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    void *m_data = nullptr;
    size_t m_size = 0;
};

} // namespace platform
