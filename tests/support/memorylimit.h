#pragma once

#include <sys/resource.h>

namespace testenv {

// Lets the process map at most `bytes` more memory while it lives, so that a
// buffer that should never be allocated fails with std::bad_alloc.
class MemoryLimit {
public:
    explicit MemoryLimit(rlim_t bytes);
    ~MemoryLimit();
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

private:
    rlimit previous{};
};

} // namespace testenv
