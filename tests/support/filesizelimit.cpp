/*
 * Lowers the soft file size limit until destruction; with SIGXFSZ ignored, an oversized write
 * fails with an error instead of killing the process.
 */
#include "support/filesizelimit.h"

#include <csignal>

namespace testenv {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tight = previous;
    tight.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &tight);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &previous);
}

} // namespace testenv
