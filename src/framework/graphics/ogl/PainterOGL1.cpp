/*
 * Draws vertex buffers through fixed-function OpenGL by keeping GL's own state in step with the
 * painter's. Setters store a value and load it into GL, so drawCoords has little more to do than
 * switch texturing and send vertices. Binding reloads the whole state, since GL may have changed
 * while this painter was not current, and unbinding first sends the draws still held. The matrix
 * mode and texturing flag remember what GL was last told, which lets repeated requests be skipped.
 */
#include "framework/graphics/ogl/PainterOGL1.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/StreamBuffer.h"
#include "framework/graphics/Texture.h"

#include <GL/glew.h>

PainterOGL1::PainterOGL1()
    : m_matrixMode(GL_PROJECTION)
{
}

void PainterOGL1::bind()
{
    refreshState();
    if (g_graphics.canUseVertexArrays())
        glEnableClientState(GL_VERTEX_ARRAY);
}

void PainterOGL1::unbind()
{
    flush();
    if (g_graphics.canUseVertexArrays())
        glDisableClientState(GL_VERTEX_ARRAY);
}

void PainterOGL1::refreshState()
{
    PainterOGL::refreshState();
    updateGlColor();
    // Set without comparing: updateGlMatrixMode trusts m_matrixMode, and if GL were in another
    // mode, the first loadMatrix could skip the switch and overwrite the wrong stack.
    glMatrixMode(m_matrixMode);
    loadMatrix(GL_MODELVIEW, m_transformMatrix, false);
    loadMatrix(GL_PROJECTION, m_projectionMatrix, false);
    loadMatrix(GL_TEXTURE, m_textureMatrix, true);
    updateGlTextureState();
}

void PainterOGL1::drawCoords(CoordsBuffer& coordsBuffer, DrawMode drawMode)
{
    flushBefore(coordsBuffer);
    bool textured = false;
    const int vertexCount = drawnVertexCount(coordsBuffer, textured);
    if (vertexCount == 0)
        return;

    // Texturing follows the buffer being drawn, so a run of draws of the same kind makes no enable
    // or disable calls.
    if (textured != m_textureEnabled) {
        m_textureEnabled = textured;
        updateGlTextureState();
    }

    // Before OpenGL 1.2 some drivers lose the scissor box between draws.
    if (!g_graphics.hasOpenGL12())
        updateGlClipRect();

    const float* vertices = coordsBuffer.getVertexArray();
    const float* texCoords = coordsBuffer.getTextureCoordArray();
    const GLenum mode = static_cast<GLenum>(drawMode);
    ++m_drawCalls;
    if (g_graphics.canUseVertexArrays()) {
        // Positions and texture coordinates both take two floats per vertex: 6 vertices need 6 * 2
        // * 4 = 48 bytes for each array, and an untextured draw writes 0 bytes of coordinates.
        const size_t vertexBytes = size_t(vertexCount) * 2 * sizeof(float);
        size_t vertexOffset = 0;
        size_t texCoordOffset = 0;
        // After a successful write the pointer calls receive byte offsets into the stream buffer
        // instead of addresses. A failed write falls through to the client arrays below.
        if (StreamBuffer::isSupported()
            && m_stream.write(vertices, vertexBytes, texCoords, textured ? vertexBytes : 0, vertexOffset, texCoordOffset)) {
            if (textured)
                glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(texCoordOffset));
            glVertexPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(vertexOffset));
            glDrawArrays(mode, 0, vertexCount);
            // While a buffer stays bound, GL would take the client addresses of a later draw for
            // offsets into it.
            StreamBuffer::unbind();
            return;
        }
        if (textured)
            glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glDrawArrays(mode, 0, vertexCount);
    } else {
        glBegin(mode);
        for (int i = 0; i < vertexCount; ++i) {
            // The coordinate must come first, because glVertex2f emits the vertex with the texture
            // coordinate current at that moment.
            if (textured)
                glTexCoord2f(texCoords[2 * i], texCoords[2 * i + 1]);
            glVertex2f(vertices[2 * i], vertices[2 * i + 1]);
        }
        glEnd();
    }
}

void PainterOGL1::prepareTexturedDraw(Texture* texture) { setTexture(texture); }

void PainterOGL1::prepareSolidDraw(bool) { setTexture(nullptr); }

void PainterOGL1::setColor(const Color& color)
{
    if (m_color == color)
        return;
    // Held draws take their colour from GL when they are sent, so they must go out before it
    // changes.
    flush();
    m_color = color;
    updateGlColor();
}

void PainterOGL1::setOpacity(float opacity)
{
    if (m_opacity == opacity)
        return;
    flush();
    m_opacity = opacity;
    updateGlColor();
}

void PainterOGL1::setTransformMatrix(const Matrix3& matrix)
{
    PainterOGL::setTransformMatrix(matrix);
    // When another painter is current its matrices must stay untouched; the stored matrix is then
    // loaded by refreshState at the next bind.
    if (isCurrent())
        loadMatrix(GL_MODELVIEW, matrix, false);
}

void PainterOGL1::setProjectionMatrix(const Matrix3& matrix)
{
    PainterOGL::setProjectionMatrix(matrix);
    if (isCurrent())
        loadMatrix(GL_PROJECTION, matrix, false);
}

void PainterOGL1::setTextureMatrix(const Matrix3& matrix)
{
    if (m_textureMatrix == matrix)
        return;
    PainterOGL::setTextureMatrix(matrix);
    loadMatrix(GL_TEXTURE, matrix, true);
}

// Opacity scales alpha alone: alpha 0.5 at opacity 0.5 reaches GL as 0.25.
void PainterOGL1::updateGlColor() { glColor4f(m_color.r(), m_color.g(), m_color.b(), m_color.a() * m_opacity); }

void PainterOGL1::updateGlMatrixMode(uint32_t mode)
{
    if (m_matrixMode == mode)
        return;
    m_matrixMode = mode;
    glMatrixMode(mode);
}

void PainterOGL1::loadMatrix(uint32_t mode, const Matrix3& m, bool textureMatrix)
{
    // The row-major 3 x 3 matrix in GL's column-major 4 x 4 layout, z passing through. A
    // texture coordinate keeps q = 1, so the texture matrix has no projective part.
    const float m2 = textureMatrix ? 0.0f : m[2];
    const float m5 = textureMatrix ? 0.0f : m[5];
    // A translation by (10, 20), held in m[6] and m[7], lands in elements 12 and 13, where GL
    // expects it.
    const GLfloat matrix[16] = {
        m[0],
        m[1],
        0.0f,
        m2,
        m[3],
        m[4],
        0.0f,
        m5,
        0.0f,
        0.0f,
        1.0f,
        0.0f,
        m[6],
        m[7],
        0.0f,
        m[8],
    };
    updateGlMatrixMode(mode);
    glLoadMatrixf(matrix);
}

void PainterOGL1::updateGlTextureState()
{
    const bool vertexArrays = g_graphics.canUseVertexArrays();
    if (m_textureEnabled) {
        glEnable(GL_TEXTURE_2D);
        if (vertexArrays)
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        glDisable(GL_TEXTURE_2D);
        // Left enabled, the array would make an untextured draw read coordinates through an old
        // pointer.
        if (vertexArrays)
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}
