#include "support/memorylimit.h"

#include <fstream>

#include <unistd.h>

namespace testenv {

namespace {

rlim_t mappedBytes()
{
    // The first figure of statm is the size of the address space in pages.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * rlim_t(sysconf(_SC_PAGESIZE));
}

} // namespace

MemoryLimit::MemoryLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_AS, &previous);
    rlimit tight = previous;
    tight.rlim_cur = mappedBytes() + bytes;
    setrlimit(RLIMIT_AS, &tight);
}

MemoryLimit::~MemoryLimit()
{
    setrlimit(RLIMIT_AS, &previous);
}

} // namespace testenv
