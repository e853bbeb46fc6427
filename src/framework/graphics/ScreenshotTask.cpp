#include "framework/graphics/ScreenshotTask.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/Image.h"
#include "framework/platform/PlatformWindow.h"

#include <exception>
#include <memory>
#include <stdexcept>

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
        image->savePNG(fileName);
        // Counts of images are not atomic: the posted callable takes the only reference, and
        // from here on only the main thread touches the image.
        auto handedOver = std::make_shared<ImagePtr>(std::move(image));
        g_dispatcher.addEventFromThread([handedOver = std::move(handedOver)] { g_window.setClipboardImage(*handedOver); });
    } catch (const std::exception& e) {
        g_logger.error(failurePrefix + e.what());
    }
}
