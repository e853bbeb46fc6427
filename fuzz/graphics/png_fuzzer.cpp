// The PNG/APNG decoder reads files from the data directory and the clipboard: any bytes must
// give either an error or canvases of exactly the promised size, never a crash.
#include "framework/graphics/ApngDecoder.h"
#include "framework/graphics/PngEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ApngData apng;
    std::string error;
    if (loadApng(data, size, apng, &error) != 0) {
        if (error.empty() || !apng.canvases.empty())
            std::abort();
        return 0;
    }
    // One canvas for a still image, one more than the frame count for an animation.
    size_t canvases = apng.canvases.size() / apng.canvasSize();
    if (apng.canvases.size() % apng.canvasSize() != 0 || (canvases != 1 && canvases != size_t(apng.frameCount) + 1)
        || apng.delays.size() != apng.frameCount || apng.firstFrame > 1 || apng.frameControls > apng.frameCount)
        std::abort();

    // Small results go through the encoder and back: the pixels must survive unchanged.
    if (apng.canvasSize() <= 64 * 1024) {
        std::ostringstream out;
        if (!savePng(out, apng.width, apng.height, apng.canvas(0)))
            std::abort();
        std::string png = out.str();
        ApngData again;
        if (loadApng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), again) != 0
            || !std::equal(again.canvases.begin(), again.canvases.end(), apng.canvas(0)))
            std::abort();
    }
    return 0;
}
