#pragma once

#include <sys/resource.h>

namespace testenv {

// Makes every write beyond `bytes` fail while it lives: a full disk that
// even root cannot write past.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
};

} // namespace testenv
