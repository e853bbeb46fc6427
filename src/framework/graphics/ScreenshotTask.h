#pragma once

#include "framework/util/Size.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The task-thread half of a screenshot: pixels read back from GL (rows bottom-up, RGBA) become
// an opaque image written as a PNG file, whose bytes then go to the clipboard. The window is
// main thread only, so the clipboard step is posted back there with its own copy of the bytes.
// Any failure is logged at the error level as the failure prefix followed by its message.
struct ScreenshotTask {
    Size size;
    std::shared_ptr<std::vector<uint8_t>> pixels;
    std::string fileName;
    std::string failurePrefix;

    void operator()() const;
};
