#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace embr::test {

// libpng as the reference decoder, set up to give what our codec promises: 8-bit RGBA,
// grey and palette expanded, tRNS turned into alpha, 16-bit samples cut to their high byte.
struct LibpngImage {
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

LibpngImage readWithLibpng(const std::string& file, bool ignoreCrc = false);

} // namespace embr::test
