/*
 * Draws vertex buffers through GLSL programs. A prepare call chooses the program and texture;
 * drawCoords then binds the program, uploads the painter's state, points the attributes at the
 * buffer and draws. The chosen program is a plain pointer that owns nothing, so it is cleared when
 * its program is forgotten or the painter is destroyed. Between draws both attribute arrays stay
 * enabled, from bind until unbind.
 */
#include "framework/graphics/ogl/PainterOGL2.h"

#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/ogl/PainterOGL2ShaderSources.h"

#include <GL/glew.h>

#include <string>

namespace {

PainterShaderProgramPtr makeProgram(const char* vertexMain, const char* fragmentSource)
{
    PainterShaderProgramPtr program(new PainterShaderProgram);
    // The first text holds main and only declares calculatePosition, whose body the second
    // supplies. The fragment shader is joined the same way around calculatePixel.
    program->addShaderFromSource(Shader::Vertex, std::string(vertexMain) + glslPositionOnlyVertexShader);
    program->addShaderFromSource(Shader::Fragment, std::string(glslMainFragmentShader) + fragmentSource);
    program->link();
    return program;
}

}

PainterOGL2::PainterOGL2()
{
    resetState();
    m_drawTexturedProgram = makeProgram(glslMainWithTexCoordsVertexShader, glslTextureSrcFragmentShader);
    m_drawSolidColorProgram = makeProgram(glslMainVertexShader, glslSolidColorFragmentShader);
    PainterShaderProgram::release();
}

PainterOGL2::~PainterOGL2()
{
    m_drawProgram = nullptr;
    m_drawTexturedProgram.reset();
    m_drawSolidColorProgram.reset();
}

void PainterOGL2::bind()
{
    refreshState();
    glEnableVertexAttribArray(PainterShaderProgram::VERTEX_ATTR);
    glEnableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
}

void PainterOGL2::unbind()
{
    // Held draws still need the attribute arrays and the program, so they go out before either is
    // given up.
    flush();
    glDisableVertexAttribArray(PainterShaderProgram::VERTEX_ATTR);
    glDisableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
    PainterShaderProgram::release();
}

void PainterOGL2::prepareTexturedDraw(Texture* texture)
{
    // Without a texture the built-in choice is the solid colour program, as in the fixed
    // pipeline, instead of sampling whatever texture unit 0 holds.
    useDrawProgram(m_shaderProgram ? m_shaderProgram : (texture ? m_drawTexturedProgram.get() : m_drawSolidColorProgram.get()));
    setTexture(texture);
}

void PainterOGL2::prepareSolidDraw(bool fillCoords)
{
    useDrawProgram(m_shaderProgram ? m_shaderProgram : m_drawSolidColorProgram.get());
    if (fillCoords)
        setTexture(nullptr);
}

void PainterOGL2::useDrawProgram(PainterShaderProgram* program)
{
    if (m_drawProgram == program)
        return;
    flush();
    m_drawProgram = program;
}

void PainterOGL2::drawCoords(CoordsBuffer& coordsBuffer, DrawMode drawMode)
{
    flushBefore(coordsBuffer);
    bool textured = false;
    const int vertexCount = drawnVertexCount(coordsBuffer, textured);
    if (vertexCount == 0)
        return;

    // This is null before the first prepare call and after the chosen program was forgotten. The
    // buffer then decides: without an installed program, one with texture coordinates in use gets
    // the textured program, another the solid colour one.
    PainterShaderProgram* program = m_drawProgram;
    if (!program)
        program = m_shaderProgram ? m_shaderProgram : (textured ? m_drawTexturedProgram.get() : m_drawSolidColorProgram.get());
    // A program that does not link is never made current; drawing through whatever program is
    // current instead would give an arbitrary picture.
    if (!program->bind())
        return;

    // GL writes uniforms to the current program, so these uploads must follow a successful bind.
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projectionMatrix);
    if (textured) {
        program->setTextureMatrix(m_textureMatrix);
        program->bindMultiTextures();
    }
    program->setOpacity(m_opacity);
    program->setColor(m_color);
    program->setResolution(m_resolution);
    program->updateTime();

    // An untextured buffer supplies no coordinates, and an enabled array would make GL read
    // through the pointer of an earlier draw. The array is switched off for this draw and on again
    // after it, restoring what bind set up.
    if (textured)
        glVertexAttribPointer(PainterShaderProgram::TEXCOORD_ATTR, 2, GL_FLOAT, GL_FALSE, 0, coordsBuffer.getTextureCoordArray());
    else
        glDisableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);

    glVertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0, coordsBuffer.getVertexArray());
    ++m_drawCalls;
    glDrawArrays(static_cast<GLenum>(drawMode), 0, vertexCount);

    if (!textured)
        glEnableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
}

void PainterOGL2::forgetShaderProgram(const PainterShaderProgram* program)
{
    PainterOGL::forgetShaderProgram(program);
    // A kept pointer would dangle, and a new program at the same address would pass the comparison
    // in useDrawProgram as already chosen.
    if (m_drawProgram == program)
        m_drawProgram = nullptr;
}
