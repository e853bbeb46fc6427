/*
 * Keeps loaded textures in a map from resolved path to texture and file time, so names that
 * resolve alike share one object. A request that misses reads and decodes the file, and
 * textureFrom turns the result into a plain texture or an animated one; the animated ones also go
 * into a list that poll steps through. Live reload walks the same map from a repeating dispatcher
 * event and uploads changed files into the existing textures, so their holders keep their
 * pointers.
 */
#include "framework/graphics/TextureManager.h"

#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/ApngDecoder.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include <ctime>
#include <string>

TextureManager g_textures;

void TextureManager::init() { m_emptyTexture = TexturePtr(new Texture); }

void TextureManager::terminate()
{
    // The event's callback captures this and walks m_textures, so it is cancelled before the map
    // is emptied.
    if (m_liveReloadEvent) {
        m_liveReloadEvent->cancel();
        m_liveReloadEvent = nullptr;
    }
    m_textures.clear();
    m_animatedTextures.clear();
    m_emptyTexture = nullptr;
}

void TextureManager::poll()
{
    // A clock that went back gives a negative difference and waits.
    const int64_t now = g_clock.millis();
    if (now - m_lastAnimationStep < 16)
        return;
    // Storing now rather than adding 16 drops missed steps: polls at 100 and 150 give two steps,
    // not four.
    m_lastAnimationStep = now;
    for (const AnimatedTexturePtr& texture : m_animatedTextures)
        texture->updateAnimation();
}

void TextureManager::clearCache()
{
    // A texture still held elsewhere keeps existing, but poll no longer advances it if it is
    // animated.
    m_animatedTextures.clear();
    m_textures.clear();
}

void TextureManager::liveReload()
{
    if (m_liveReloadEvent)
        return;
    m_liveReloadEvent = g_dispatcher.cycleEvent([this] { reloadChangedTextures(); }, 1000);
}

void TextureManager::preload(const std::string& fileName) { getTexture(fileName); }

TexturePtr TextureManager::getTexture(const std::string& fileName)
{
    const std::string filePath = g_resources.resolvePath(fileName);
    // The key is the resolved path before guessFilePath runs, so reloadChangedTextures has to
    // guess the extension again.
    if (auto it = m_textures.find(filePath); it != m_textures.end())
        return it->second.texture;

    TexturePtr texture;
    int64_t fileTime = 0;
    try {
        const std::string path = g_resources.guessFilePath(filePath, "efx");
        const std::string bytes = g_resources.readDecodedFileContents(path);
        texture = loadTexture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        fileTime = g_resources.getFileTime(path);
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Unable to load texture '%s': %s", fileName, e.what()));
        texture = m_emptyTexture;
    }

    // Only a null result stays out of the map, so an undecodable file is read again on the next
    // request.
    if (texture) {
        texture->setTime(static_cast<int64_t>(std::time(nullptr)));
        texture->setSmooth(true);
        texture->setSource(fileName);
        m_textures[filePath] = CachedTexture { texture, fileTime };
    }
    return texture;
}

TexturePtr TextureManager::loadTexture(std::istream& file)
{
    ApngData apng;
    if (loadApng(file, apng) != 0)
        return nullptr;
    return textureFrom(apng);
}

TexturePtr TextureManager::loadTexture(const uint8_t* bytes, size_t length)
{
    ApngData apng;
    if (loadApng(bytes, length, apng) != 0)
        return nullptr;
    return textureFrom(apng);
}

TexturePtr TextureManager::textureFrom(ApngData& apng)
{
    if (apng.frameCount <= 1)
        return TexturePtr(new Texture(Image::fromDecoded(apng), false, false));

    const Size size(static_cast<int>(apng.width), static_cast<int>(apng.height));

    std::vector<ImagePtr> frames;
    std::vector<int> delays;
    for (uint32_t i = 0; i < apng.frameCount; ++i) {
        // A frame without a delay entry gets 0, which keeps both lists equally long.
        delays.push_back(i < apng.delays.size() ? apng.delays[i] : 0);
        // Canvases count from firstFrame: with firstFrame 1 and three frames, canvases 1, 2 and 3
        // are used.
        frames.push_back(ImagePtr(new Image(size, 4, apng.canvas(apng.firstFrame + i))));
    }
    AnimatedTexturePtr animated(new AnimatedTexture(size, frames, delays, false, false));
    // This also holds animations loaded from a stream or from bytes, which never enter m_textures,
    // until clearCache or terminate.
    m_animatedTextures.push_back(animated);
    return animated;
}

void TextureManager::reloadChangedTextures()
{
    for (auto& [filePath, cached] : m_textures) {
        const TexturePtr& texture = cached.texture;
        // The shared empty texture has no GL object to upload into (and other names share it),
        // and an animation cannot be replaced frame by frame from one image.
        if (texture == m_emptyTexture || texture->isEmpty() || texture->isAnimatedTexture())
            continue;
        const std::string path = g_resources.guessFilePath(filePath, "efx");
        const int64_t fileTime = g_resources.getFileTime(path);
        // A time of zero or less counts as unknown and leaves the texture as it is.
        if (fileTime <= 0 || fileTime == cached.fileTime)
            continue;
        // Remembered even when the file does not decode (it may be half written): the next
        // write changes the time again.
        cached.fileTime = fileTime;
        ImagePtr image = Image::load(path);
        if (!image)
            continue;
        texture->uploadImage(image, texture->hasMipmaps(), false);
        texture->setTime(static_cast<int64_t>(std::time(nullptr)));
    }
}
