#pragma once

#include "framework/util/Matrix3.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/Painter.h"

#include <array>
#include <cstdint>
#include <vector>

// The OpenGL state both engines share, and every state operation. The matrices are row-major
// and points are row vectors, as in Matrix3. The engines implement drawCoords and say how a
// textured and an untextured shape choose what they draw with; the rectangle and shape
// operations are built here from the scratch buffer.
class PainterOGL : public Painter {
public:
    struct PainterState {
        Size resolution;
        Matrix3 transformMatrix;
        Matrix3 projectionMatrix;
        Matrix3 textureMatrix;
        Color color;
        float opacity = 0;
        CompositionMode compositionMode = CompositionMode::Normal;
        BlendEquation blendEquation = BlendEquation::Add;
        Rect clipRect;
        Texture* texture = nullptr;
        PainterShaderProgram* shaderProgram = nullptr;
        bool alphaWriting = false;
    };

    static constexpr int kMaxSavedStates = 10;
    static constexpr size_t kMaxTransformMatrices = 99;

    PainterOGL();

    void bind() override { refreshState(); }

    void resetState();
    virtual void refreshState();

    void saveState() override;
    void saveAndResetState() override;
    void restoreSavedState() override;

    void clear(const Color& color) override;

    void beginRender() override { ++m_renderDepth; }
    void endRender() override;
    void flush() override
    {
        if (m_batch.getVertexCount() > 0)
            drawBatch();
    }
    int getBatchedVertexCount() const { return m_batch.getVertexCount(); }
    bool isBatching() const override { return canBatch(); }

    using Painter::drawTexturedRect;
    void drawFillCoords(CoordsBuffer& coordsBuffer) override;
    void drawTextureCoords(CoordsBuffer& coordsBuffer, const TexturePtr& texture) override;
    void drawTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawUpsideDownTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawTransposedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawRepeatedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawFilledRect(const Rect& dest) override;
    void drawFilledTriangle(const Point& a, const Point& b, const Point& c) override;
    void drawBoundingRect(const Rect& dest, int innerLineWidth = 1) override;

    void setTexture(Texture* texture) override;
    void setColor(const Color& color) override;
    void setOpacity(float opacity) override;
    void setShaderProgram(PainterShaderProgram* shaderProgram) override;
    void setClipRect(const Rect& clipRect) override;
    void setAlphaWriting(bool enable) override;
    void setBlendEquation(BlendEquation equation) override;
    void setCompositionMode(CompositionMode compositionMode) override;
    void setResolution(const Size& resolution) override;
    using Painter::setShaderProgram;

    void scale(float x, float y) override;
    void translate(float x, float y) override;
    void rotateAround(float x, float y, float angle) override;
    void rotate(float angle) override;

    void pushTransformMatrix() override;
    void popTransformMatrix() override;

    virtual void setTransformMatrix(const Matrix3& matrix);
    virtual void setProjectionMatrix(const Matrix3& matrix);
    virtual void setTextureMatrix(const Matrix3& matrix);

    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }
    const Matrix3& getProjectionMatrix() const { return m_projectionMatrix; }
    const Matrix3& getTextureMatrix() const { return m_textureMatrix; }
    BlendEquation getBlendEquation() const { return m_blendEquation; }
    Texture* getTexture() const { return m_texture; }
    bool getAlphaWriting() const { return m_alphaWriting; }
    uint32_t getBoundTextureId() const { return m_glTextureId; }
    int getSavedStateCount() const { return m_oldStateIndex; }
    size_t getTransformStackSize() const { return m_transformMatrixStack.size(); }

    // The painter and its saved states hold raw pointers; a texture or program that goes away
    // takes itself out of them, so a later restore cannot bring a freed object back. A deleted
    // GL texture is also unbound by GL, and its id may be handed out again.
    void forgetTexture(const Texture* texture);
    virtual void forgetShaderProgram(const PainterShaderProgram* program);
    // A texture whose transform changed while it is current (re-uploaded at another size,
    // turned upside down) must not keep drawing with the old matrix.
    void textureMatrixChanged(const Texture* texture);

protected:
    // How the next draw chooses its program and texture. A textured shape gets its texture (it
    // may be null, which draws untextured); an untextured one either keeps the texture or sets
    // none, as the engine needs (fillCoords says the caller handed in its own buffer).
    virtual void prepareTexturedDraw(Texture* texture) = 0;
    virtual void prepareSolidDraw(bool fillCoords) = 0;

    bool isCurrent() const;
    // How many vertices a draw of the buffer takes, 0 for none, and whether it is textured: it
    // is when the buffer has texture coordinates and a texture is set, and a set texture
    // without a GL object draws nothing. GL reads one coordinate pair per vertex, so a shorter
    // coordinate array is not read past its end.
    int drawnVertexCount(const CoordsBuffer& coordsBuffer, bool& textured) const;

    // What the held draws are: every one of them was made in the painter's current state (any
    // change sends them first), and textured and untextured shapes never share a buffer.
    enum class BatchKind { None, Textured, Solid };
    // Whether a draw made now may be held: only inside a frame, and only with the built-in
    // programs (an installed program may read the time or other uniforms per draw).
    bool canBatch() const { return m_renderDepth > 0 && !m_shaderProgram; }
    void drawBatch();
    // Engines call this first in drawCoords: a buffer of the caller's must not overtake the
    // held draws.
    void flushBefore(const CoordsBuffer& coordsBuffer)
    {
        if (&coordsBuffer != &m_batch)
            flush();
    }

    void updateGlViewport();
    void updateGlCompositionMode();
    void updateGlBlendEquation();
    void updateGlClipRect();
    void updateGlAlphaWriting();

    CoordsBuffer m_coordsBuffer;
    CoordsBuffer m_batch;
    BatchKind m_batchKind = BatchKind::None;
    int m_renderDepth = 0;
    std::vector<Matrix3> m_transformMatrixStack;
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    Matrix3 m_textureMatrix;
    BlendEquation m_blendEquation = BlendEquation::Add;
    Texture* m_texture = nullptr;
    bool m_alphaWriting = false;
    std::array<PainterState, kMaxSavedStates> m_olderStates {};
    int m_oldStateIndex = 0;
    uint32_t m_glTextureId = 0;

private:
    // Around an untextured shape: the first gives the buffer to write it into (the held draws
    // or the scratch buffer when it cannot be held), the second draws what is not held.
    CoordsBuffer& beginSolidShape();
    void endSolidShape(CoordsBuffer& coords);
    void drawTexturedQuad(
        const Rect& dest, const TexturePtr& texture, const Rect& src, void (CoordsBuffer::*add)(const Rect&, const Rect&), DrawMode mode);
};
