#pragma once

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/declarations.h"

#include <cstdint>

// The drawing interface every part of the client draws through (the current engine is
// g_painter). Coordinates are window pixels, origin at the top left, y growing downwards;
// integer rectangles have inclusive corners. The drawing state (colour, opacity, composition
// mode, blend equation, clip rectangle, texture, shader program, alpha writing and the three
// matrices) persists across frames; every setter touches the graphics library only when the
// value changes. Main thread only.
class Painter {
public:
    enum class CompositionMode { Normal = 0, Multiply, Add, Replace, Underlay, Modulate };
    enum class BlendEquation { Add = 0, Max };
    // Passed to the graphics library unchanged (GL_TRIANGLES, GL_TRIANGLE_STRIP).
    enum class DrawMode { Triangles = 0x0004, TriangleStrip = 0x0005 };

    Painter() = default;
    virtual ~Painter() = default;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    virtual void bind() { }
    virtual void unbind() { }

    // Ten states deep; unbalanced use is a contract violation of the caller.
    virtual void saveState() = 0;
    virtual void saveAndResetState() = 0;
    virtual void restoreSavedState() = 0;

    virtual void clear(const Color& color) = 0;

    // Rules shared by the drawing operations: an invalid destination or source rectangle, a
    // texture without a GL object, a triangle with two equal corners and a frame of width 0 draw
    // nothing. Untextured shapes take the colour and opacity; textured ones multiply the texels
    // by them.
    virtual void drawCoords(CoordsBuffer& coordsBuffer, DrawMode drawMode) = 0;
    virtual void drawFillCoords(CoordsBuffer& coordsBuffer) = 0;
    virtual void drawTextureCoords(CoordsBuffer& coordsBuffer, const TexturePtr& texture) = 0;
    virtual void drawTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) = 0;
    virtual void drawUpsideDownTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) = 0;
    virtual void drawTransposedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) = 0;
    virtual void drawRepeatedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) = 0;
    virtual void drawFilledRect(const Rect& dest) = 0;
    virtual void drawFilledTriangle(const Point& a, const Point& b, const Point& c) = 0;
    virtual void drawBoundingRect(const Rect& dest, int innerLineWidth = 1) = 0;
    // The whole texture.
    void drawTexturedRect(const Rect& dest, const TexturePtr& texture);

    virtual void setTexture(Texture* texture) = 0;
    virtual void setClipRect(const Rect& clipRect) = 0;
    virtual void setColor(const Color& color) { m_color = color; }
    virtual void setAlphaWriting(bool enable) = 0;
    virtual void setBlendEquation(BlendEquation equation) = 0;
    virtual void setShaderProgram(PainterShaderProgram* shaderProgram) { m_shaderProgram = shaderProgram; }
    void setShaderProgram(const PainterShaderProgramPtr& shaderProgram);

    // Each multiplies the transform matrix on the right, so the newest operation acts last on a
    // point. Angles are in radians.
    virtual void scale(float x, float y) = 0;
    virtual void translate(float x, float y) = 0;
    virtual void rotateAround(float x, float y, float angle) = 0;
    virtual void rotate(float angle) = 0;

    virtual void setOpacity(float opacity) { m_opacity = opacity; }
    virtual void setResolution(const Size& resolution) { m_resolution = resolution; }
    virtual void setTargetSize(const Size& targetSize) { m_targetSize = targetSize; }

    // Between the two, consecutive draws in the same state may be held back and sent as one;
    // endRender sends what is held. Outside a frame every draw reaches GL at once.
    virtual void beginRender() { }
    virtual void endRender() { }
    // Sends held draws now: for whoever is about to use GL behind the painter's back (frame
    // buffer binds, reads of the frame, texture uploads, the swap).
    virtual void flush() { }
    // Whether a draw made now may be held and joined to the next ones of the same state, which
    // shared textures make worth seeking.
    virtual bool isBatching() const { return false; }

    virtual void setCompositionMode(CompositionMode compositionMode) = 0;

    // At most 99 pushed matrices.
    virtual void pushTransformMatrix() = 0;
    virtual void popTransformMatrix() = 0;

    virtual bool hasShaders() = 0;

    // Stored for scripts; drawing always covers the whole resolution.
    void setViewportRect(const Rect& rect) { m_viewportRect = rect; }

    // Draw calls sent to the graphics library since the painter was made, for benchmarks to
    // count a frame's (a held batch counts once, when it goes out).
    uint64_t getDrawCalls() const { return m_drawCalls; }

    PainterShaderProgram* getShaderProgram() const { return m_shaderProgram; }
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    const Color& getColor() const { return m_color; }
    const Size& getResolution() const { return m_resolution; }
    const Size& getTargetSize() const { return m_targetSize; }
    const Rect& getViewportRect() const { return m_viewportRect; }
    float getOpacity() const { return m_opacity; }
    const Rect& getClipRect() const { return m_clipRect; }

protected:
    PainterShaderProgram* m_shaderProgram = nullptr;
    CompositionMode m_compositionMode = CompositionMode::Normal;
    Color m_color;
    Size m_resolution;
    Size m_targetSize;
    Rect m_viewportRect;
    float m_opacity = 1.0f;
    Rect m_clipRect;
    uint64_t m_drawCalls = 0;
};

// The engine all drawing goes through; set by the graphics manager, null outside its lifetime.
extern Painter* g_painter;
