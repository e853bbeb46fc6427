#include "framework/graphics/AnimatedTexture.h"

#include "framework/core/Clock.h"
#include "framework/graphics/Graphics.h"

AnimatedTexture::AnimatedTexture(
    const Size& size, const std::vector<ImagePtr>& frames, const std::vector<int>& framesDelay, bool buildMipmaps, bool compress)
{
    m_animationStart = g_clock.millis();
    // Too large for the card: no frames, GL id 0, and the animation step leaves it alone.
    if (!setupSize(size, buildMipmaps))
        return;
    for (const ImagePtr& frame : frames)
        m_frames.push_back(TexturePtr(new Texture(frame, buildMipmaps, compress)));
    m_framesDelay = framesDelay;
    m_framesDelay.resize(m_frames.size(), 0);
    m_hasMipmaps = buildMipmaps;
    m_id = m_frames.empty() ? 0 : m_frames.front()->getId();
    m_currentFrame = 0;
    m_animationStart = g_clock.millis();
}

AnimatedTexture::~AnimatedTexture()
{
    // The id belongs to a frame, which deletes it (and takes it out of the painters) itself.
    m_id = 0;
}

bool AnimatedTexture::buildHardwareMipmaps()
{
    if (!g_graphics.canUseHardwareMipmaps())
        return false;
    for (const TexturePtr& frame : m_frames)
        frame->buildHardwareMipmaps();
    m_hasMipmaps = true;
    return true;
}

void AnimatedTexture::setSmooth(bool smooth)
{
    for (const TexturePtr& frame : m_frames)
        frame->setSmooth(smooth);
    m_smooth = smooth;
}

void AnimatedTexture::setRepeat(bool repeat)
{
    for (const TexturePtr& frame : m_frames)
        frame->setRepeat(repeat);
    m_repeat = repeat;
}

void AnimatedTexture::updateAnimation()
{
    if (m_frames.empty())
        return;
    if (g_clock.millis() - m_animationStart < m_framesDelay[m_currentFrame])
        return;
    m_animationStart = g_clock.millis();
    m_currentFrame = (m_currentFrame + 1) % m_frames.size();
    m_id = m_frames[m_currentFrame]->getId();
}
