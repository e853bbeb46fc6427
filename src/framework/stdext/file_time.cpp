/*
 * Reads a file's modification time with stat and converts it from Unix time to 100 ns ticks.
 */
#include "framework/stdext/file_time.h"

#include <sys/stat.h>

namespace stdext {

namespace {
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr int64_t FileTimeEpochOffset = 11644473600LL;
    constexpr int64_t FileTimeTicksPerSecond = 10000000LL;
} // namespace

int64_t file_modification_time(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    // One second after the 1970 epoch gives 116444736010000000; nanoseconds below a full tick are
    // dropped.
    return (static_cast<int64_t>(st.st_mtim.tv_sec) + FileTimeEpochOffset) * FileTimeTicksPerSecond + st.st_mtim.tv_nsec / 100;
}

} // namespace stdext
