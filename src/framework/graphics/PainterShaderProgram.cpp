/*
 * Keeps the uniforms of one GL program in step with the values the painter hands over, sending a
 * value only when it differs from the copy held here. Linking fixes the attribute slots, looks up
 * the uniform locations and uploads the copies; after that a setter compares, binds the program,
 * uploads and stores. The bind has to come first, because glUniform calls write to the program in
 * use, and the setter leaves it bound. Extra textures reach their units only through
 * bindMultiTextures.
 */
#include "framework/graphics/PainterShaderProgram.h"

#include "framework/stdext/check.h"
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include <GL/glew.h>

PainterShaderProgram::PainterShaderProgram()
    : m_startTime(g_clock.seconds())
{
}

PainterShaderProgram::~PainterShaderProgram()
{
    g_graphics.forEachPainter([this](PainterOGL* painter) { painter->forgetShaderProgram(this); });
}

bool PainterShaderProgram::link()
{
    m_startTime = g_clock.seconds();
    // Attribute slots take effect only at the next link, so both names must be bound before
    // ShaderProgram::link runs.
    glBindAttribLocation(m_programId, VERTEX_ATTR, "a_Vertex");
    glBindAttribLocation(m_programId, TEXCOORD_ATTR, "a_TexCoord");
    if (!ShaderProgram::link())
        return false;
    bind();
    setupUniforms();
    release();
    return true;
}

void PainterShaderProgram::setupUniforms()
{
    stdext::require(m_linked, "m_linked");
    bindUniformLocation(TRANSFORM_MATRIX_UNIFORM, "u_TransformMatrix");
    bindUniformLocation(PROJECTION_MATRIX_UNIFORM, "u_ProjectionMatrix");
    bindUniformLocation(TEXTURE_MATRIX_UNIFORM, "u_TextureMatrix");
    bindUniformLocation(COLOR_UNIFORM, "u_Color");
    bindUniformLocation(OPACITY_UNIFORM, "u_Opacity");
    bindUniformLocation(TIME_UNIFORM, "u_Time");
    bindUniformLocation(TEX0_UNIFORM, "u_Tex0");
    bindUniformLocation(TEX1_UNIFORM, "u_Tex1");
    bindUniformLocation(TEX2_UNIFORM, "u_Tex2");
    bindUniformLocation(TEX3_UNIFORM, "u_Tex3");
    bindUniformLocation(RESOLUTION_UNIFORM, "u_Resolution");
    if (m_itemIdUniform)
        bindUniformLocation(ITEM_ID_UNIFORM, "u_ItemId");
    if (m_mapUniforms) {
        bindUniformLocation(MAP_CENTER_COORD_UNIFORM, "u_MapCenterCoord");
        bindUniformLocation(MAP_GLOBAL_COORD_UNIFORM, "u_MapGlobalCoord");
        bindUniformLocation(MAP_ZOOM_UNIFORM, "u_MapZoom");
    }

    // A successful link sets the uniforms back to zero in GL, while the setters skip a value equal
    // to their copy. Without these uploads an unchanged opacity of 1 would stay 0 in the program.
    uploadMatrix(TRANSFORM_MATRIX_UNIFORM, m_transformMatrix);
    uploadMatrix(PROJECTION_MATRIX_UNIFORM, m_projectionMatrix);
    uploadMatrix(TEXTURE_MATRIX_UNIFORM, m_textureMatrix);
    glUniform4f(uniformLocation(COLOR_UNIFORM), m_color.r(), m_color.g(), m_color.b(), m_color.a());
    glUniform1f(uniformLocation(OPACITY_UNIFORM), m_opacity);
    glUniform1f(uniformLocation(TIME_UNIFORM), m_time);
    // A sampler takes the number of a texture unit, not a texture id; 1 to 3 match the units
    // bindMultiTextures fills.
    glUniform1i(uniformLocation(TEX0_UNIFORM), 0);
    glUniform1i(uniformLocation(TEX1_UNIFORM), 1);
    glUniform1i(uniformLocation(TEX2_UNIFORM), 2);
    glUniform1i(uniformLocation(TEX3_UNIFORM), 3);
    glUniform2f(uniformLocation(RESOLUTION_UNIFORM), static_cast<float>(m_resolution.width()), static_cast<float>(m_resolution.height()));
}

void PainterShaderProgram::bindItemIdUniform()
{
    m_itemIdUniform = true;
    if (m_linked)
        bindUniformLocation(ITEM_ID_UNIFORM, "u_ItemId");
}

void PainterShaderProgram::bindMapUniforms()
{
    m_mapUniforms = true;
    if (!m_linked)
        return;
    bindUniformLocation(MAP_CENTER_COORD_UNIFORM, "u_MapCenterCoord");
    bindUniformLocation(MAP_GLOBAL_COORD_UNIFORM, "u_MapGlobalCoord");
    bindUniformLocation(MAP_ZOOM_UNIFORM, "u_MapZoom");
}

void PainterShaderProgram::addMultiTexture(const std::string& file)
{
    if (m_multiTextures.size() >= kMaxMultiTextures) {
        g_logger.error("cannot add more multi textures to shader, the max is 3");
        return;
    }
    TexturePtr texture = g_textures.getTexture(file);
    // A file that gives no texture takes no slot, so the next one moves up: if the first of two
    // fails, the second is read as u_Tex1.
    if (!texture)
        return;
    texture->setSmooth(true);
    texture->setRepeat(true);
    m_multiTextures.push_back(texture);
}

void PainterShaderProgram::clearMultiTextures() { m_multiTextures.clear(); }

void PainterShaderProgram::bindMultiTextures()
{
    if (m_multiTextures.empty())
        return;
    GLenum unit = GL_TEXTURE1;
    for (const TexturePtr& texture : m_multiTextures) {
        glActiveTexture(unit++);
        glBindTexture(GL_TEXTURE_2D, texture->getId());
    }
    // The active unit is shared GL state; left at a higher one, a later glBindTexture meant for
    // unit 0 would land there instead.
    glActiveTexture(GL_TEXTURE0);
}

void PainterShaderProgram::uploadMatrix(int slot, const Matrix3& matrix)
{
    // GL_FALSE hands the row-major data over as it is, and GL reads it as columns. The shader thus
    // sees the transpose, where matrix * vector gives what row vector times matrix gives here.
    glUniformMatrix3fv(uniformLocation(slot), 1, GL_FALSE, matrix.data());
}

void PainterShaderProgram::setTransformMatrix(const Matrix3& matrix)
{
    if (matrix == m_transformMatrix)
        return;
    bind();
    uploadMatrix(TRANSFORM_MATRIX_UNIFORM, matrix);
    m_transformMatrix = matrix;
}

void PainterShaderProgram::setProjectionMatrix(const Matrix3& matrix)
{
    if (matrix == m_projectionMatrix)
        return;
    bind();
    uploadMatrix(PROJECTION_MATRIX_UNIFORM, matrix);
    m_projectionMatrix = matrix;
}

void PainterShaderProgram::setTextureMatrix(const Matrix3& matrix)
{
    if (matrix == m_textureMatrix)
        return;
    bind();
    uploadMatrix(TEXTURE_MATRIX_UNIFORM, matrix);
    m_textureMatrix = matrix;
}

void PainterShaderProgram::setColor(const Color& color)
{
    // The comparison is with the last uploaded colour, not the last one asked for, so a slow fade
    // in tiny steps is still sent once a component's 8-bit value differs.
    if (color.r8() == m_color.r8() && color.g8() == m_color.g8() && color.b8() == m_color.b8() && color.a8() == m_color.a8())
        return;
    bind();
    glUniform4f(uniformLocation(COLOR_UNIFORM), color.r(), color.g(), color.b(), color.a());
    m_color = color;
}

void PainterShaderProgram::setOpacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    bind();
    glUniform1f(uniformLocation(OPACITY_UNIFORM), opacity);
    m_opacity = opacity;
}

void PainterShaderProgram::setResolution(const Size& resolution)
{
    if (resolution == m_resolution)
        return;
    bind();
    glUniform2f(uniformLocation(RESOLUTION_UNIFORM), static_cast<float>(resolution.width()), static_cast<float>(resolution.height()));
    m_resolution = resolution;
}

void PainterShaderProgram::updateTime()
{
    // With a start at 12.5 and the clock at 14.0 the shader gets 1.5; further calls at the same
    // clock reading upload nothing.
    const float time = g_clock.seconds() - m_startTime;
    if (time == m_time)
        return;
    bind();
    glUniform1f(uniformLocation(TIME_UNIFORM), time);
    m_time = time;
}
