#pragma once

#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/StreamBuffer.h"

#include <cstdint>

// The engine for the fixed-function pipeline: the colour and opacity live in the current GL
// colour, the matrices in the model-view, projection and texture stacks, and texturing in the
// GL_TEXTURE_2D enable. Buffers go out through a stream buffer, as client vertex arrays where GL
// cannot map one, or vertex by vertex where vertex arrays cannot be used; all give the same
// picture.
class PainterOGL1 : public PainterOGL {
public:
    PainterOGL1();

    void bind() override;
    void unbind() override;
    void refreshState() override;

    void drawCoords(CoordsBuffer& coordsBuffer, DrawMode drawMode) override;

    void setColor(const Color& color) override;
    void setOpacity(float opacity) override;
    void setTransformMatrix(const Matrix3& matrix) override;
    void setProjectionMatrix(const Matrix3& matrix) override;
    void setTextureMatrix(const Matrix3& matrix) override;

    bool hasShaders() override { return false; }

protected:
    void prepareTexturedDraw(Texture* texture) override;
    void prepareSolidDraw(bool fillCoords) override;

private:
    void updateGlColor();
    void updateGlMatrixMode(uint32_t mode);
    void loadMatrix(uint32_t mode, const Matrix3& matrix, bool textureMatrix);
    void updateGlTextureState();

    uint32_t m_matrixMode;
    bool m_textureEnabled = false;
    StreamBuffer m_stream;
};

// Always made by the graphics manager's init; deleted by its terminate.
extern PainterOGL1* g_painterOGL1;
