#include "framework/graphics/FrameBuffer.h"

#include "framework/stdext/check.h"
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ScreenshotTask.h"
#include "framework/graphics/Texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

uint32_t FrameBuffer::boundFbo = 0;

FrameBuffer::FrameBuffer()
{
    if (g_graphics.canUseFBO()) {
        glGenFramebuffers(1, &m_fbo);
        if (m_fbo == 0)
            g_logger.fatal("Unable to create framebuffer object");
    }
}

FrameBuffer::~FrameBuffer()
{
    if (g_graphics.isAlive() && m_fbo != 0) {
        // Deleting the bound object makes GL draw to the window again.
        if (boundFbo == m_fbo)
            boundFbo = 0;
        glDeleteFramebuffers(1, &m_fbo);
    }
}

void FrameBuffer::resize(const Size& size)
{
    stdext::require(size.isValid(), "size.isValid()");
    if (m_texture && m_texture->getSize() == size)
        return;

    m_texture = TexturePtr(new Texture(size));
    m_texture->setSmooth(m_smooth);
    m_texture->setUpsideDown(true);

    if (m_fbo) {
        beginTarget();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getId(), 0);
        // A target without pixels (a zero side, or larger than the card allows) is incomplete by
        // nature; GL then discards what is drawn into it, which is all it can show.
        const bool hasPixels = m_texture->getId() != 0 && size.width() > 0 && size.height() > 0;
        if (hasPixels && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            g_logger.fatal("Unable to setup framebuffer object");
        endTarget();
    } else if (m_backuping) {
        m_screenBackup = TexturePtr(new Texture(size));
        m_screenBackup->setUpsideDown(true);
    }
}

void FrameBuffer::bind()
{
    stdext::require(m_texture != nullptr, "m_texture");
    g_painter->saveAndResetState();
    beginTarget();
    g_painter->setResolution(m_texture->getSize());
}

void FrameBuffer::release()
{
    endTarget();
    g_painter->restoreSavedState();
}

void FrameBuffer::draw(const Rect& dest, const Rect& src) { g_painter->drawTexturedRect(dest, m_texture, src); }

Size FrameBuffer::getSize()
{
    if (!m_texture)
        return Size(0, 0);
    const Size size = m_texture->getSize();
    if (m_fbo)
        return size;
    const Size window = g_window.getSize();
    return Size(std::min(size.width(), window.width()), std::min(size.height(), window.height()));
}

void FrameBuffer::beginTarget()
{
    g_painter->flush();
    if (m_fbo) {
        stdext::require(boundFbo != m_fbo, "boundFbo != m_fbo");
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        m_prevBoundFbo = boundFbo;
        boundFbo = m_fbo;
    } else if (m_backuping && m_screenBackup->getId() != 0) {
        m_screenBackup->copyFromScreen(Rect(Point(0, 0), getSize()));
    }
}

void FrameBuffer::endTarget()
{
    g_painter->flush();
    if (m_fbo) {
        stdext::require(boundFbo == m_fbo, "boundFbo == m_fbo");
        glBindFramebuffer(GL_FRAMEBUFFER, m_prevBoundFbo);
        boundFbo = m_prevBoundFbo;
        return;
    }

    // A target without pixels has nothing to copy, and binding its empty texture would unbind
    // the painter's behind its back.
    if (m_texture->getId() == 0)
        return;
    const Size size = getSize();
    m_texture->copyFromScreen(Rect(Point(0, 0), size));
    if (m_backuping) {
        glDisable(GL_BLEND);
        g_painter->setColor(Color());
        const Rect area(Point(0, 0), size);
        g_painter->drawTexturedRect(area, m_screenBackup, area);
        g_painter->flush();
        glEnable(GL_BLEND);
    }
}

void FrameBuffer::doScreenshot(std::string fileName)
{
    if (fileName.empty())
        fileName = "screenshot.png";
    if (!m_texture)
        return;

    const Size size = getSize();
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(std::max(0, size.width())) * std::max(0, size.height()) * 4);
    if (m_fbo) {
        beginTarget();
        *pixels = g_graphics.readScreenPixels(size);
        endTarget();
    } else if (m_texture->getId() != 0 && !pixels->empty()) {
        // Without frame buffer objects the picture lives in the texture alone: the window
        // shows whatever was drawn after it. The texture's rows run bottom-up like the window's,
        // in storage that may be wider and taller than the picture.
        const Size glSize = m_texture->getGLSize();
        std::vector<uint8_t> storage(size_t(glSize.width()) * glSize.height() * 4);
        g_painter->setTexture(m_texture.get());
        glBindTexture(GL_TEXTURE_2D, m_texture->getId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, storage.data());
        const size_t rowBytes = size_t(size.width()) * 4;
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(pixels->data() + y * rowBytes, storage.data() + size_t(y) * glSize.width() * 4, rowBytes);
    }
    g_asyncDispatcher.dispatch(ScreenshotTask { size, pixels, fileName, "Can't do map screenshot: " });
}
