// Input: one byte choosing the form (bit 0 set: the rest is an xz file, else plain records), then
// the file's bytes, written into the workspace under a name of that form and read for its
// version. Whatever the bytes, the version comes back or a std::exception is thrown, and the
// decoder stays within its limit. A plain recording is also read through xz of the same bytes:
// both forms must give the same version, and where the plain one finds a payload cut short the
// xz one reads to its end without a deciding record ("none").
#include "client/session/Game.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <lzma.h>
#include <optional>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Outcome {
    std::optional<std::string> version;
    std::string error;
};

Outcome versionOf(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    Outcome outcome;
    try {
        outcome.version = g_game.getReplayVersion(path);
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    return outcome;
}

std::string xz(const std::string& bytes)
{
    std::vector<uint8_t> out(lzma_stream_buffer_bound(bytes.size()));
    size_t written = 0;
    check(lzma_easy_buffer_encode(
              0, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data(), &written, out.size())
        == LZMA_OK);
    return std::string(reinterpret_cast<const char*>(out.data()), written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzWorkspace workspace;
    static const std::string plainPath = workspace.dir() + "/replay.cam";
    static const std::string xzPath = workspace.dir() + "/replay.lzma";
    // A lower limit than the program's keeps each input's memory small; the rule is the same.
    g_game.setReplayDecoderMemoryLimit(uint64_t(16) << 20);

    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        const Outcome outcome = versionOf(xzPath, bytes);
        check(outcome.version || outcome.error.rfind("LZMA decompression failed (code ", 0) == 0);
    } else {
        const Outcome plain = versionOf(plainPath, bytes);
        const Outcome compressed = versionOf(xzPath, xz(bytes));
        check(compressed.version.has_value());
        if (plain.version)
            check(*compressed.version == *plain.version);
        else
            check(plain.error == "Invalid CAM file structure for file: " + plainPath && *compressed.version == "none");
    }
    FuzzLog::forget();
    return 0;
}
