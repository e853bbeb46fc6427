#pragma once

#include "support/TempDir.h"

#include <framework/core/ResourceManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace embr::test {

// Every test starts with a fresh virtual file system (nothing mounted, no write directory) and a
// temporary directory; the machines of g_resources persist, so tests that need none make their
// own ResourceManager.
class VfsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.terminate();
        g_resources.init(nullptr);
    }
    void TearDown() override
    {
        g_resources.setCurrentSourceDirQuery({});
        g_resources.terminate();
    }

    TempDir m_dir;
};

inline std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Runs a command line through the shell; tests build it from temporary paths only.
inline int run(const std::string& command) { return std::system(command.c_str()); }

} // namespace embr::test
