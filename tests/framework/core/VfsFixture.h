#pragma once

#include "support/TempDir.h"

#include <framework/core/FileStream.h>
#include <framework/core/ResourceManager.h>
#include <framework/stdext/exception.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

// The text of the stdext::exception the action raises, or "no error".
inline std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "no error";
}

// The whole content of a memory stream; leaves it positioned at the end.
inline std::string contentOf(const FileStreamPtr& stream)
{
    stream->seek(0);
    std::string out(stream->size(), '\0');
    stream->read(out.data(), 1, static_cast<uint32_t>(out.size()));
    return out;
}

// Runs a command line through the shell; tests build it from temporary paths only.
inline int run(const std::string& command) { return std::system(command.c_str()); }

} // namespace embr::test
