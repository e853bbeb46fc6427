#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/declarations.h"

#include <cstdint>
#include <string>

// An off-screen drawing target backed by a texture. With GL frame buffer objects, drawing
// between bind and release goes straight into the texture. Without them the target is emulated
// on the window's back buffer: bind saves the screen under the target into a backup texture,
// the caller draws over the screen, and release copies the drawn area into the texture and puts
// the saved screen back. Both textures are upside down, so their matrices turn GL's bottom-up
// rows into the painter's top-down ones. bind and release must pair up and never nest on one
// frame buffer.
class FrameBuffer : public stdext::shared_object {
public:
    FrameBuffer();
    ~FrameBuffer() override;

    // A size with a zero side leaves the target without pixels: drawing into it shows nothing,
    // and the program goes on.
    void resize(const Size& size);
    void bind();
    void release();
    void draw(const Rect& dest, const Rect& src);

    // The texture's size; without frame buffer objects clipped to the window, whose back buffer
    // holds the drawing.
    Size getSize();
    const TexturePtr& getTexture() const { return m_texture; }
    bool usesFrameBufferObject() const { return m_fbo != 0; }

    // The map screenshot: reads the target's pixels here, on the main thread, and leaves the
    // image building and the PNG file to the task thread. An empty name is "screenshot.png".
    void doScreenshot(std::string fileName);

private:
    void beginTarget();
    void endTarget();

    static uint32_t boundFbo;

    TexturePtr m_texture;
    TexturePtr m_screenBackup;
    uint32_t m_fbo = 0;
    uint32_t m_prevBoundFbo = 0;
    bool m_backuping = true;
    bool m_smooth = true;
};
