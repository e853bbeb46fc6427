#pragma once

#include <csignal>
#include <sys/resource.h>

namespace embr::test {

// For its lifetime this process may write files no larger than the limit: a "full disk" that
// makes a write fail part-way (EFBIG), without the SIGXFSZ that would end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct sigaction m_previousAction { };
    rlimit m_previousLimit {};
};

} // namespace embr::test
