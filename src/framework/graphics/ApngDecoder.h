#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// What the PNG/APNG reader produces: every file becomes 8-bit RGBA canvases, one per
// animation frame, whatever its colour type and bit depth.
struct ApngData {
    // Consecutive RGBA canvases of width x height x 4 bytes: frame count + 1 of them when the
    // file has an animation control chunk, one otherwise.
    std::vector<uint8_t> canvases;
    uint32_t width = 0;
    uint32_t height = 0;
    // 1 when a frame control came before any image data (the default image is the first
    // frame); the canvas of frame i is canvas (firstFrame + i).
    uint32_t firstFrame = 0;
    uint32_t frameControls = 0;
    uint32_t bpp = 4;
    uint32_t colorType = 6;
    uint32_t frameCount = 1;
    uint32_t playCount = 0;
    // One entry per frame, in milliseconds.
    std::vector<uint16_t> delays;

    size_t canvasSize() const { return size_t(width) * height * 4; }
    const uint8_t* canvas(size_t index) const { return canvases.data() + index * canvasSize(); }
};

// Upper bounds of what a file may make the decoder allocate; a file beyond them is refused.
constexpr uint32_t kApngMaxSide = 32768;
constexpr size_t kApngMaxCanvasBytes = size_t(512) << 20;

// Decodes a whole PNG or APNG file. Returns 0 on success and -1 on failure; on failure the
// reason is stored in `error` when one is given and `data` holds nothing usable.
int loadApng(const uint8_t* bytes, size_t size, ApngData& data, std::string* error = nullptr);
int loadApng(std::istream& in, ApngData& data, std::string* error = nullptr);
