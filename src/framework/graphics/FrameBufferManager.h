#pragma once

#include "framework/graphics/declarations.h"

#include <vector>

// Keeps every frame buffer made through it alive until the graphics manager terminates, and
// holds one temporary frame buffer.
class FrameBufferManager {
public:
    // Called by the graphics manager's init and terminate.
    void init();
    void terminate();

    FrameBufferPtr createFrameBuffer();

    const FrameBufferPtr& getTemporaryFrameBuffer() const { return m_temporaryFramebuffer; }
    const std::vector<FrameBufferPtr>& getFrameBuffers() const { return m_framebuffers; }

private:
    FrameBufferPtr m_temporaryFramebuffer;
    std::vector<FrameBufferPtr> m_framebuffers;
};

extern FrameBufferManager g_framebuffers;
