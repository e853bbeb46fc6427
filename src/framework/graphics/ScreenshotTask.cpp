#include "framework/graphics/ScreenshotTask.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Image.h"

#include <exception>
#include <stdexcept>
#include <string>

void ScreenshotTask::operator()() const
{
    try {
        if (!pixels || size.width() <= 0 || size.height() <= 0 || pixels->size() < size_t(size.width()) * size.height() * 4)
            throw std::runtime_error("no pixels to save");
        ImagePtr image(new Image(size, 4, pixels->data()));
        image->flipVertically();
        std::vector<uint8_t>& bytes = image->getPixels();
        for (size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = 255;
        // Encoded once, for the file and for the clipboard; the window is main thread only, so
        // the bytes are handed over to it there.
        std::string png = image->encodePNG();
        Image::savePNG(fileName, png);
        if (!png.empty())
            g_dispatcher.addEventFromThread([png = std::move(png)] { g_window.setClipboardPng(png); });
    } catch (const std::exception& e) {
        g_logger.error(failurePrefix + e.what());
    }
}
