#pragma once

#include "framework/graphics/Image.h"
#include "framework/graphics/PngEncoder.h"

#include "fonts/BenchDataDir.h"

#include <cstdint>
#include <sstream>

// The widget benchmarks' frame texture "/ui/frame", 16 x 16 with a border 4 wide, as window
// frames and buttons are nine-sliced.
inline void writeBenchFrameTexture(BenchDataDir& data)
{
    ImagePtr frame(new Image(Size(16, 16), 4));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = frame->getPixel(x, y);
            const bool border = x < 4 || y < 4 || x >= 12 || y >= 12;
            p[0] = border ? 200 : 40;
            p[1] = border ? 120 : 60;
            p[2] = 80;
            p[3] = 255;
        }
    }
    std::ostringstream png;
    savePng(png, 16, 16, frame->getPixels().data());
    data.write("/ui/frame.efx", png.str());
}
