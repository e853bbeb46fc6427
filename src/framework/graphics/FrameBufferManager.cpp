/*
 * Hands out shared pointers to new frame buffers and drops its own references in terminate; a
 * caller that still holds one keeps that buffer alive.
 */
#include "framework/graphics/FrameBufferManager.h"

#include "framework/graphics/FrameBuffer.h"

FrameBufferManager g_framebuffers;

void FrameBufferManager::init() { m_temporaryFramebuffer = FrameBufferPtr(new FrameBuffer); }

void FrameBufferManager::terminate()
{
    m_framebuffers.clear();
    m_temporaryFramebuffer = nullptr;
}

FrameBufferPtr FrameBufferManager::createFrameBuffer()
{
    FrameBufferPtr frameBuffer(new FrameBuffer);
    m_framebuffers.push_back(frameBuffer);
    return frameBuffer;
}
