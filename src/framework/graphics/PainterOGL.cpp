/*
 * Keeps the drawing state and builds the 2D shapes that the OpenGL engines share. A shape writes
 * its vertices into a CoordsBuffer, which is either drawn at once or, when canBatch allows it, is
 * m_batch, sent later as one draw by drawBatch. Held vertices carry no state of their own, so a
 * setter must flush before it changes a value, or they would be drawn with the new one. Textures
 * and shader programs are kept as raw pointers, so the forget methods must run before such an
 * object dies.
 */
#include "framework/graphics/PainterOGL.h"

#include "framework/stdext/check.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

// The header writes these values as plain numbers; the build stops if they differ from GL's.
static_assert(static_cast<int>(Painter::DrawMode::Triangles) == GL_TRIANGLES);
static_assert(static_cast<int>(Painter::DrawMode::TriangleStrip) == GL_TRIANGLE_STRIP);

// The virtual call below lands on this class's own setResolution, since an engine's override is
// not yet reachable during construction.
PainterOGL::PainterOGL()
{
    // Only the stored values: the GL side follows when this painter is bound.
    setResolution(g_window.getSize());
}

bool PainterOGL::isCurrent() const { return g_painter == this; }

// Tells how many vertices may be drawn and whether the draw is textured. A texture without a GL
// object gives 0, so nothing is drawn. Otherwise the shorter list decides, so that no vertex reads
// past the texture coordinates: 12 vertices with 8 coordinates give 8.
int PainterOGL::drawnVertexCount(const CoordsBuffer& coordsBuffer, bool& textured) const
{
    const int vertexCount = coordsBuffer.getVertexCount();
    textured = coordsBuffer.getTextureCoordCount() > 0 && m_texture;
    if (!textured)
        return vertexCount;
    if (m_texture->getId() == 0)
        return 0;
    return std::min(vertexCount, coordsBuffer.getTextureCoordCount());
}

// The resolution, projection matrix, texture matrix and stack of pushed transforms are not reset;
// a null texture leaves the texture matrix as it was.
void PainterOGL::resetState()
{
    setColor(Color());
    setOpacity(1.0f);
    setCompositionMode(CompositionMode::Normal);
    setBlendEquation(BlendEquation::Add);
    setClipRect(Rect());
    setShaderProgram(nullptr);
    setTexture(nullptr);
    setAlphaWriting(false);
    setTransformMatrix(Matrix3());
}

// Sends the stored state without comparing. The setters skip values that have not changed, so they
// could not repair GL state that the other engine changed in the meantime.
void PainterOGL::refreshState()
{
    updateGlViewport();
    updateGlCompositionMode();
    if (g_graphics.canUseBlendEquation())
        updateGlBlendEquation();
    updateGlClipRect();
    if (m_glTextureId != 0)
        glBindTexture(GL_TEXTURE_2D, m_glTextureId);
    updateGlAlphaWriting();
}

// Copies the state into the next slot of a fixed array. The stack of pushed transforms, the target
// size and the viewport rectangle are not part of it, so pushes and pops have to balance on their
// own.
void PainterOGL::saveState()
{
    stdext::require(m_oldStateIndex < kMaxSavedStates, "m_oldStateIndex<10");
    PainterState& state = m_olderStates[m_oldStateIndex];
    state.resolution = m_resolution;
    state.transformMatrix = m_transformMatrix;
    state.projectionMatrix = m_projectionMatrix;
    state.textureMatrix = m_textureMatrix;
    state.color = m_color;
    state.opacity = m_opacity;
    state.compositionMode = m_compositionMode;
    state.blendEquation = m_blendEquation;
    state.clipRect = m_clipRect;
    state.texture = m_texture;
    state.shaderProgram = m_shaderProgram;
    state.alphaWriting = m_alphaWriting;
    ++m_oldStateIndex;
}

void PainterOGL::saveAndResetState()
{
    saveState();
    resetState();
}

// Goes through the setters, so held draws are flushed and GL is told only where a value differs.
// The order of some calls matters.
void PainterOGL::restoreSavedState()
{
    stdext::require(m_oldStateIndex > 0, "m_oldStateIndex>0");
    --m_oldStateIndex;
    const PainterState& state = m_olderStates[m_oldStateIndex];
    setResolution(state.resolution);
    setTransformMatrix(state.transformMatrix);
    // Must follow setResolution, which computes a projection of its own and would overwrite the
    // saved one.
    setProjectionMatrix(state.projectionMatrix);
    // Lasts only if setTexture below gets null or the texture already set. A different texture
    // brings its current matrix, which then wins over the saved copy.
    setTextureMatrix(state.textureMatrix);
    setColor(state.color);
    setOpacity(state.opacity);
    setCompositionMode(state.compositionMode);
    setBlendEquation(state.blendEquation);
    setClipRect(state.clipRect);
    setShaderProgram(state.shaderProgram);
    setTexture(state.texture);
    setAlphaWriting(state.alphaWriting);
}

void PainterOGL::endRender()
{
    // Held draws go out before the frame ends. The depth does not drop below 0, so a surplus call
    // does no more than flush.
    flush();
    if (m_renderDepth > 0)
        --m_renderDepth;
}

void PainterOGL::drawBatch()
{
    // Cleared before the draw goes out, so that nothing the draw sets off can send it twice.
    m_batchKind = BatchKind::None;
    // A batch holds separate triangles, because strips laid end to end would be joined by stray
    // triangles.
    drawCoords(m_batch, DrawMode::Triangles);
    m_batch.clear();
}

void PainterOGL::clear(const Color& color)
{
    // Shapes drawn before the clear must be wiped by it; left in the batch they would appear on
    // top. In GL the clear obeys the scissor rectangle and the colour mask, so it covers only the
    // clip rectangle and leaves alpha alone while alpha writing is off.
    flush();
    glClearColor(color.r(), color.g(), color.b(), color.a());
    glClear(GL_COLOR_BUFFER_BIT);
}

void PainterOGL::drawFillCoords(CoordsBuffer& coordsBuffer)
{
    prepareSolidDraw(true);
    drawCoords(coordsBuffer, DrawMode::Triangles);
}

void PainterOGL::drawTextureCoords(CoordsBuffer& coordsBuffer, const TexturePtr& texture)
{
    // Only a texture without a GL object stops here. A null texture goes on to the preparation,
    // unlike in drawTexturedQuad.
    if (texture && texture->getId() == 0)
        return;
    prepareTexturedDraw(texture.get());
    drawCoords(coordsBuffer, DrawMode::Triangles);
}

// The common path of the textured rectangles. `add` writes the vertices and `mode` must name the
// layout it writes, as a wrong pair would connect them into the wrong triangles.
void PainterOGL::drawTexturedQuad(
    const Rect& dest, const TexturePtr& texture, const Rect& src, void (CoordsBuffer::*add)(const Rect&, const Rect&), DrawMode mode)
{
    if (!dest.isValid() || !src.isValid())
        return;
    if (!texture || texture->getId() == 0)
        return;
    const bool batch = canBatch();
    // A solid batch must go before the texture is chosen: the textured program of the
    // programmable engine would otherwise draw it.
    if (batch && m_batchKind != BatchKind::Textured)
        flush();
    prepareTexturedDraw(texture.get());
    if (batch) {
        // Set after the steps that may flush, because drawBatch puts the kind back to None.
        m_batchKind = BatchKind::Textured;
        (m_batch.*add)(dest, src);
        if (mode == DrawMode::TriangleStrip)
            m_batch.turnLastStripIntoTriangles();
        return;
    }
    m_coordsBuffer.clear();
    (m_coordsBuffer.*add)(dest, src);
    drawCoords(m_coordsBuffer, mode);
}

void PainterOGL::drawTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    drawTexturedQuad(dest, texture, src, &CoordsBuffer::addQuad, DrawMode::TriangleStrip);
}

void PainterOGL::drawUpsideDownTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    drawTexturedQuad(dest, texture, src, &CoordsBuffer::addUpsideDownQuad, DrawMode::TriangleStrip);
}

void PainterOGL::drawTransposedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    drawTexturedQuad(dest, texture, src, &CoordsBuffer::addTransposedQuad, DrawMode::TriangleStrip);
}

void PainterOGL::drawRepeatedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    drawTexturedQuad(dest, texture, src, &CoordsBuffer::addRepeatedRects, DrawMode::Triangles);
}

void PainterOGL::drawFilledRect(const Rect& dest)
{
    if (!dest.isValid())
        return;
    CoordsBuffer& coords = beginSolidShape();
    coords.addRect(dest);
    endSolidShape(coords);
}

void PainterOGL::drawFilledTriangle(const Point& a, const Point& b, const Point& c)
{
    // Only equal corners are caught; three different points on one line are still sent.
    if (a == b || a == c || b == c)
        return;
    CoordsBuffer& coords = beginSolidShape();
    coords.addTriangle(a, b, c);
    endSolidShape(coords);
}

void PainterOGL::drawBoundingRect(const Rect& dest, int innerLineWidth)
{
    if (!dest.isValid() || innerLineWidth == 0)
        return;
    CoordsBuffer& coords = beginSolidShape();
    coords.addBoundingRect(dest, innerLineWidth);
    endSolidShape(coords);
}

// Prepares a solid draw and returns the buffer to fill: m_batch when the shape may be held,
// otherwise the emptied m_coordsBuffer. The shape must then be passed to endSolidShape, which
// tells the two cases apart by the buffer's address.
CoordsBuffer& PainterOGL::beginSolidShape()
{
    if (!canBatch()) {
        prepareSolidDraw(false);
        m_coordsBuffer.clear();
        return m_coordsBuffer;
    }
    // Held textured quads must go out before the solid preparation changes what they would be
    // drawn with.
    if (m_batchKind != BatchKind::Solid)
        flush();
    prepareSolidDraw(false);
    m_batchKind = BatchKind::Solid;
    return m_batch;
}

void PainterOGL::endSolidShape(CoordsBuffer& coords)
{
    // A shape added to the batch needs nothing more; it goes out with the next flush.
    if (&coords != &m_batch)
        drawCoords(coords, DrawMode::Triangles);
}

void PainterOGL::setTexture(Texture* texture)
{
    const uint32_t id = texture ? texture->getId() : 0;
    // Flushed while the old texture is still bound, since the held quads belong to it.
    if (m_texture != texture || id != m_glTextureId)
        flush();
    if (m_texture != texture) {
        m_texture = texture;
        if (texture)
            setTextureMatrix(texture->getTransformMatrix());
    }
    // Compared even for the same texture: an animated texture keeps its pointer while its GL id
    // moves from frame to frame. A null texture unbinds nothing.
    if (id != m_glTextureId) {
        m_glTextureId = id;
        if (id != 0)
            glBindTexture(GL_TEXTURE_2D, id);
    }
}

// The colour applies to a whole batch, so every change ends one. While batching, ten rectangles
// that alternate between two colours take ten draws; sorted by colour they take two.
void PainterOGL::setColor(const Color& color)
{
    if (m_color == color)
        return;
    flush();
    m_color = color;
}

void PainterOGL::setOpacity(float opacity)
{
    if (m_opacity == opacity)
        return;
    flush();
    m_opacity = opacity;
}

void PainterOGL::setShaderProgram(PainterShaderProgram* shaderProgram)
{
    if (m_shaderProgram == shaderProgram)
        return;
    flush();
    m_shaderProgram = shaderProgram;
}

// Setting an equal matrix does not end the batch, so a translate by (0, 0) costs no extra draw.
void PainterOGL::setTransformMatrix(const Matrix3& matrix)
{
    if (!(m_transformMatrix == matrix))
        flush();
    m_transformMatrix = matrix;
}

void PainterOGL::setProjectionMatrix(const Matrix3& matrix)
{
    if (!(m_projectionMatrix == matrix))
        flush();
    m_projectionMatrix = matrix;
}

void PainterOGL::setTextureMatrix(const Matrix3& matrix)
{
    if (!(m_textureMatrix == matrix))
        flush();
    m_textureMatrix = matrix;
}

void PainterOGL::setClipRect(const Rect& clipRect)
{
    if (m_clipRect == clipRect)
        return;
    flush();
    m_clipRect = clipRect;
    updateGlClipRect();
}

void PainterOGL::setAlphaWriting(bool enable)
{
    if (m_alphaWriting == enable)
        return;
    flush();
    m_alphaWriting = enable;
    updateGlAlphaWriting();
}

void PainterOGL::setBlendEquation(BlendEquation equation)
{
    if (m_blendEquation == equation)
        return;
    flush();
    // Stored even where GL cannot follow, so that saving and restoring the state stay consistent.
    m_blendEquation = equation;
    if (g_graphics.canUseBlendEquation())
        updateGlBlendEquation();
}

void PainterOGL::setCompositionMode(CompositionMode compositionMode)
{
    if (m_compositionMode == compositionMode)
        return;
    flush();
    m_compositionMode = compositionMode;
    updateGlCompositionMode();
}

void PainterOGL::setResolution(const Size& resolution)
{
    if (m_resolution != resolution)
        flush();
    m_resolution = resolution;
    // Pixel (0, 0) to the top-left corner of clip space, (width, height) to the bottom-right.
    // A side of 0 (a frame buffer without pixels) scales by 0 rather than by infinity: its
    // viewport is empty, and infinite coordinates are not reliably dropped by every pipeline.
    const float width = static_cast<float>(resolution.width());
    const float height = static_cast<float>(resolution.height());
    // At 800 x 600 the factors are 0.0025 and about -0.00333. With the offsets -1 and 1, pixel
    // (400, 300) lands on (0, 0) and (800, 600) on (1, -1). The negative y factor turns the
    // downward axis into GL's upward one.
    const float scaleX = width != 0 ? 2.0f / width : 0.0f;
    const float scaleY = height != 0 ? -2.0f / height : 0.0f;
    setProjectionMatrix(Matrix3(scaleX, 0.0f, 0.0f, 0.0f, scaleY, 0.0f, -1.0f, 1.0f, 1.0f));
    if (isCurrent())
        updateGlViewport();
}

void PainterOGL::scale(float x, float y) { setTransformMatrix(m_transformMatrix * Matrix3(x, 0, 0, 0, y, 0, 0, 0, 1)); }

// Points are row vectors multiplied from the left, which is why the offsets stand in the last row.
void PainterOGL::translate(float x, float y) { setTransformMatrix(m_transformMatrix * Matrix3(1, 0, 0, 0, 1, 0, x, y, 1)); }

// As y grows downwards, a positive angle turns clockwise on the screen: a quarter turn takes (1,
// 0) to (0, 1).
void PainterOGL::rotate(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    setTransformMatrix(m_transformMatrix * Matrix3(c, s, 0, -s, c, 0, 0, 0, 1));
}

void PainterOGL::rotateAround(float x, float y, float angle)
{
    // Moves the pivot to the origin, turns, and moves it back. With pivot (10, 10) and a quarter
    // turn, the point (20, 10) goes to (10, 0), then (0, 10), then (10, 20).
    translate(-x, -y);
    rotate(angle);
    translate(x, y);
}

void PainterOGL::pushTransformMatrix()
{
    stdext::require(m_transformMatrixStack.size() < kMaxTransformMatrices, "m_transformMatrixStack.size() < 100");
    m_transformMatrixStack.push_back(m_transformMatrix);
}

void PainterOGL::popTransformMatrix()
{
    stdext::require(m_transformMatrixStack.size() > 0, "m_transformMatrixStack.size() > 0");
    // Set before the pop, because the argument is a reference into the stack and would dangle
    // afterwards.
    setTransformMatrix(m_transformMatrixStack.back());
    m_transformMatrixStack.pop_back();
}

void PainterOGL::forgetTexture(const Texture* texture)
{
    // Held draws of a texture that goes away are sent while its GL object still exists.
    if (m_texture == texture && isCurrent())
        flush();
    if (m_texture == texture)
        m_texture = nullptr;
    // GL may give a deleted texture's id to a new one. If the old id were remembered, setTexture
    // would take the new texture for bound and skip the bind.
    if (texture->getId() != 0 && texture->getId() == m_glTextureId)
        m_glTextureId = 0;
    // Saved states hold raw pointers too; a later restore then sets no texture instead of a dead
    // one. Slots no longer in use are cleared along with the rest.
    for (PainterState& state : m_olderStates) {
        if (state.texture == texture)
            state.texture = nullptr;
    }
}

void PainterOGL::forgetShaderProgram(const PainterShaderProgram* program)
{
    // Unlike in forgetTexture, held draws go out whichever program is being forgotten.
    if (isCurrent())
        flush();
    if (m_shaderProgram == program)
        m_shaderProgram = nullptr;
    for (PainterState& state : m_olderStates) {
        if (state.shaderProgram == program)
            state.shaderProgram = nullptr;
    }
}

// A texture that is not set needs nothing here, since setTexture fetches its matrix when it is
// chosen.
void PainterOGL::textureMatrixChanged(const Texture* texture)
{
    if (m_texture == texture)
        setTextureMatrix(texture->getTransformMatrix());
}

void PainterOGL::updateGlViewport() { glViewport(0, 0, m_resolution.width(), m_resolution.height()); }

void PainterOGL::updateGlCompositionMode()
{
    switch (m_compositionMode) {
    case CompositionMode::Normal:
        // The destination's alpha only grows, so drawing into a cache texture keeps it opaque
        // where anything opaque was drawn.
        if (g_graphics.canUseBlendFuncSeparate())
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case CompositionMode::Multiply:
        // An opaque source multiplies the target: 0.5 over 0.8 gives 0.4. Lower source alpha lets
        // more of the target through on top of that product.
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case CompositionMode::Add:
        // Source alpha does not weaken the added colour, so a faded source must already have
        // darker colours.
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case CompositionMode::Replace:
        glBlendFunc(GL_ONE, GL_ZERO);
        break;
    case CompositionMode::Underlay:
        // Fills in behind what is there: where the target's alpha is 0 the source shows alone, and
        // where it is 1 the target stays. It therefore needs a target with meaningful alpha.
        glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
        break;
    case CompositionMode::Modulate:
        // Multiplies the target by the source's colour whatever the source's alpha, so white
        // changes nothing and black blackens.
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    }
}

// GL_MAX ignores the blend factors, so the composition mode has no effect while it is set.
void PainterOGL::updateGlBlendEquation() { glBlendEquation(m_blendEquation == BlendEquation::Max ? GL_MAX : GL_FUNC_ADD); }

void PainterOGL::updateGlClipRect()
{
    // An invalid rectangle means no clipping.
    if (!m_clipRect.isValid()) {
        glScissor(0, 0, m_resolution.width(), m_resolution.height());
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // GL counts rows from the bottom.
    glEnable(GL_SCISSOR_TEST);
    // At a height of 600, a clip rectangle 20 high starting at row 10 has its inclusive bottom at
    // 29, so the scissor starts at 600 - 29 - 1 = 570 and covers GL rows 570 to 589.
    glScissor(m_clipRect.left(), m_resolution.height() - m_clipRect.bottom() - 1, m_clipRect.width(), m_clipRect.height());
}

// While alpha writing is off the target's alpha keeps its value through draws and clears alike,
// whatever the blend functions compute for it.
void PainterOGL::updateGlAlphaWriting() { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, m_alphaWriting ? GL_TRUE : GL_FALSE); }
