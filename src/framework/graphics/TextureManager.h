#pragma once

#include "framework/core/declarations.h"
#include "framework/graphics/declarations.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

struct ApngData;

// Loads textures by file name through the resource manager, keeps each under its resolved
// path, advances the animated ones from the application's poll and can reload changed files
// while the program runs. Every name loads at most once per cache lifetime: a missing file is
// cached as the shared empty texture. Main thread only.
class TextureManager {
public:
    // Called by the graphics manager's init and terminate.
    void init();
    void terminate();

    // At most once every 16 ms of the clock, however often the loop polls.
    void poll();

    void clearCache();
    // Checks the cached files once a second from now on; a second call changes nothing.
    void liveReload();
    void preload(const std::string& fileName);

    // The empty texture when the file cannot be read, null when it is no decodable image.
    TexturePtr getTexture(const std::string& fileName);
    // Null when the stream holds no decodable image; an animation becomes an AnimatedTexture
    // that poll advances.
    TexturePtr loadTexture(std::istream& file);
    TexturePtr loadTexture(const uint8_t* bytes, size_t length);

    const TexturePtr& getEmptyTexture() const { return m_emptyTexture; }
    const std::vector<AnimatedTexturePtr>& getAnimatedTextures() const { return m_animatedTextures; }
    bool isLiveReloading() const { return m_liveReloadEvent != nullptr; }

private:
    // The decoded file as a texture; a file of one image hands its pixels over.
    TexturePtr textureFrom(ApngData& apng);

    struct CachedTexture {
        TexturePtr texture;
        // The file's own modification time when it was read (the resource manager's unit), so
        // a reload compares the file with itself.
        int64_t fileTime = 0;
    };

    void reloadChangedTextures();

    std::unordered_map<std::string, CachedTexture> m_textures;
    std::vector<AnimatedTexturePtr> m_animatedTextures;
    TexturePtr m_emptyTexture;
    ScheduledEventPtr m_liveReloadEvent;
    int64_t m_lastAnimationStep = 0;
};

extern TextureManager g_textures;
