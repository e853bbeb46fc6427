#pragma once

#include "framework/graphics/Texture.h"

#include <cstdint>
#include <vector>

// A texture made of frame textures shown in turn, each for its own delay. Its GL id is always
// the current frame's, so the painters draw whichever frame is current without knowing about
// animation, and a frame change costs no upload and no rebinding of its own.
class AnimatedTexture : public Texture {
public:
    AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames, const std::vector<int>& framesDelay, bool buildMipmaps = false,
        bool compress = false);
    ~AnimatedTexture() override;

    bool buildHardwareMipmaps() override;
    void setSmooth(bool smooth) override;
    void setRepeat(bool repeat) override;
    bool isAnimatedTexture() override { return true; }

    // Called by the texture manager's poll: moves to the next frame once the current one has
    // been shown for its delay.
    void updateAnimation();

    size_t getFrameCount() const { return m_frames.size(); }
    uint32_t getCurrentFrame() const { return m_currentFrame; }
    const std::vector<TexturePtr>& getFrames() const { return m_frames; }
    const std::vector<int>& getFramesDelay() const { return m_framesDelay; }

private:
    std::vector<TexturePtr> m_frames;
    std::vector<int> m_framesDelay;
    uint32_t m_currentFrame = 0;
    int64_t m_animationStart = 0;
};
