/*
 * Resets and mounts the global g_resources for a test, and turns bytes, errors and streams into
 * strings that are easy to compare. openVfs() comes first, then mountDataDir(), whose write
 * directory writeEnciphered() relies on, and closeVfs() last.
 */
#include "VfsFixture.h"

#include "framework/core/DataFileKeys.h"

#include <cstdlib>

namespace embr::test {

void openVfs()
{
    g_resources.terminate();
    g_resources.init(nullptr);
}

void closeVfs()
{
    g_resources.setCurrentSourceDirQuery({});
    g_resources.terminate();
}

void mountDataDir(const TempDir& dir)
{
    DataFileKeys::install();
    // A failed ASSERT_TRUE returns from this function only; the calling test runs on unless it
    // checks for the fatal failure.
    ASSERT_TRUE(g_resources.setWriteDir(dir.path()));
    ASSERT_TRUE(g_resources.addSearchPath(dir.path()));
}

void writeEnciphered(const std::string& path, const std::string& text)
{
    const size_t slash = path.rfind('/');
    // A slash at index 0 means the file sits in the root, with no folder to make.
    if (slash != std::string::npos && slash > 0)
        g_resources.makeDir(path.substr(0, slash));
    ASSERT_TRUE(g_resources.writeEncodedFileContents(path, text)) << path;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that 0xAB shifts to index 10 and not to a negative one.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "no error";
}

std::string contentOf(const FileStreamPtr& stream)
{
    stream->seek(0);
    std::string out(stream->size(), '\0');
    stream->read(out.data(), 1, static_cast<uint32_t>(out.size()));
    return out;
}

int run(const std::string& command) { return std::system(command.c_str()); }

} // namespace embr::test
