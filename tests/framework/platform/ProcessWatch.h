#pragma once

#include "support/WaitUntil.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <vector>

namespace embr::test {

// The running processes whose argument vector (the NUL-separated /proc/<pid>/cmdline, which is
// empty for a zombie) passes the test.
inline std::vector<pid_t> processesWhere(const std::function<bool(const std::string& cmdline)>& test)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline;
        try {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            // The process ended while it was being read (the read fails with ESRCH).
            continue;
        }
        if (!cmdline.empty() && test(cmdline))
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

} // namespace embr::test
