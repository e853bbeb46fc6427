#pragma once

#include <cstdint>
#include <iosfwd>

// Writes one PNG of 8-bit RGBA pixels (4 bytes per pixel, top row first). The whole file is
// built in memory first: when that fails nothing is written and the result is false.
bool savePng(std::ostream& out, uint32_t width, uint32_t height, const uint8_t* pixels);
