// A KSMM file comes from the data directory or the user's own folder, which anyone can replace.
// Any bytes must load or fail through the loader's error lines, never reading past a record's
// buffer; whatever loaded from a file that lets tile updates through saves and loads back into
// the same squares, block for block.
//
// Input: the decoded contents of the file.
#include "client/map/Minimap.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

size_t blockCount(const Minimap& minimap)
{
    size_t count = 0;
    for (uint8_t z = 0; z <= Minimap::kMaxZ; ++z)
        count += minimap.getBlockCount(z);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    workspace.writeEncoded("/fuzz.eox", std::string(reinterpret_cast<const char*>(data), size));

    Minimap minimap;
    const bool loaded = minimap.loadKsmm("/fuzz");
    // Each block record holds at least seven bytes.
    check(blockCount(minimap) <= size / 7 + 1);
    if (loaded && !minimap.isIgnoringTileUpdates()) {
        // A copy left by an earlier input must not stand in for one this save failed to write.
        const std::filesystem::path copyFile = std::filesystem::path(workspace.dir()) / "copy.eox";
        std::error_code ignored;
        std::filesystem::remove(copyFile, ignored);
        minimap.saveKsmm("/copy", false);
        if (!std::filesystem::exists(copyFile, ignored)) {
            // Only a full disk excuses a save that wrote nothing.
            check(std::filesystem::space(workspace.dir(), ignored).available < (1u << 20));
            FuzzLog::forget();
            return 0;
        }
        Minimap copy;
        check(copy.loadKsmm("/copy"));
        check(blockCount(copy) == blockCount(minimap));
        for (uint8_t z = 0; z <= Minimap::kMaxZ; ++z) {
            for (uint32_t key : minimap.getBlockKeys(z)) {
                const Position origin(MinimapBlock::originX(key), MinimapBlock::originY(key), z);
                check(copy.hasBlock(origin));
                check(std::memcmp(copy.getBlock(origin).data(), minimap.getBlock(origin).data(), MinimapBlock::kByteCount) == 0);
            }
        }
    }
    FuzzLog::forget();
    return 0;
}
