#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Matrix3.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/declarations.h"

#include <cstdint>
#include <string>

// One GL texture, made from an image or empty at a size, and the matrix that turns pixel
// coordinates of the image into GL texture coordinates. Without usable non-power-of-two
// textures the GL storage is the next power of two per side, the image in its top-left corner,
// and the matrix scales by the storage size. A texture whose GL id is 0 is empty and is never
// drawn. The GL texture is deleted with the last reference while the graphics manager is alive.
class Texture : public stdext::shared_object {
public:
    Texture();
    explicit Texture(const Size& size);
    explicit Texture(const ImagePtr& image, bool buildMipmaps = false, bool compress = false);
    ~Texture() override;

    void uploadImage(const ImagePtr& image, bool buildMipmaps, bool compress);
    // Writes an RGBA image into level 0 at dest, image rows top to bottom as uploadImage lays
    // them; false, writing nothing, when it does not lie wholly inside the texture.
    bool uploadSubImage(const Point& dest, const ImagePtr& image);
    // Copies the rectangle of what GL draws into now (the window's back buffer, GL's bottom-up
    // coordinates) into level 0 of the texture at (0, 0), and leaves the texture bound. An
    // empty texture takes nothing.
    void copyFromScreen(const Rect& screenRect);

    virtual bool buildHardwareMipmaps();
    virtual void setSmooth(bool smooth);
    virtual void setRepeat(bool repeat);
    virtual bool isAnimatedTexture() { return false; }
    void setUpsideDown(bool upsideDown);
    void setTime(int64_t time) { m_time = time; }
    void setSource(const std::string& source) { m_source = source; }

    uint32_t getId() const { return m_id; }
    int64_t getTime() const { return m_time; }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    const Size& getGLSize() const { return m_glSize; }
    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }
    bool isSmooth() const { return m_smooth; }
    bool isRepeat() const { return m_repeat; }
    bool isUpsideDown() const { return m_upsideDown; }
    bool hasMipmaps() const { return m_hasMipmaps; }
    const std::string& getSource() const { return m_source; }
    bool isEmpty() const { return m_id == 0; }

protected:
    void createTexture();
    // Makes this the painter's texture and binds it.
    void bind();
    bool setupSize(const Size& size, bool forcePowerOfTwo = false);
    void setupWrap();
    void setupFilters();
    void setupTransformMatrix();
    void setupPixels(int level, const Size& size, const uint8_t* pixels, int bpp, bool compress);

    uint32_t m_id = 0;
    int64_t m_time = 0;
    Size m_size;
    Size m_glSize;
    Matrix3 m_transformMatrix;
    bool m_hasMipmaps = false;
    bool m_smooth = false;
    bool m_upsideDown = false;
    bool m_repeat = false;
    std::string m_source;
};
