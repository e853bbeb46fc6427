#pragma once

#include "framework/util/Color.h"
#include "framework/util/Matrix3.h"
#include "framework/util/Size.h"
#include "framework/graphics/ShaderProgram.h"

#include <string>
#include <vector>

// The program kind the OpenGL 2 painter draws with: the painter's attributes at fixed
// locations, its standard uniforms, and copies of the values this program last received, so
// the painter uploads only what changed (each program keeps its own copies). Up to three extra
// textures go to texture units 1 to 3, read as u_Tex1 to u_Tex3.
class PainterShaderProgram : public ShaderProgram {
public:
    enum Attribute { VERTEX_ATTR = 0, TEXCOORD_ATTR = 1 };
    enum Uniform {
        PROJECTION_MATRIX_UNIFORM = 0,
        TEXTURE_MATRIX_UNIFORM = 1,
        COLOR_UNIFORM = 2,
        OPACITY_UNIFORM = 3,
        TIME_UNIFORM = 4,
        TEX0_UNIFORM = 5,
        TEX1_UNIFORM = 6,
        TEX2_UNIFORM = 7,
        TEX3_UNIFORM = 8,
        RESOLUTION_UNIFORM = 9,
        TRANSFORM_MATRIX_UNIFORM = 10,
        ITEM_ID_UNIFORM = 11,
        MAP_CENTER_COORD_UNIFORM = 12,
        MAP_GLOBAL_COORD_UNIFORM = 13,
        MAP_ZOOM_UNIFORM = 14,
    };
    static constexpr size_t kMaxMultiTextures = 3;

    PainterShaderProgram();
    ~PainterShaderProgram() override;

    // Restarts u_Time from now and uploads every cached value again, so a relinked program
    // starts from what it last received.
    bool link() override;
    virtual void setupUniforms();

    // The item program's u_ItemId and the map program's u_MapCenterCoord, u_MapGlobalCoord and
    // u_MapZoom: looked up now when the program is linked, and again after every link, since a
    // relinked program may place its uniforms elsewhere. A location is -1 until then.
    void bindItemIdUniform();
    void bindMapUniforms();
    int getItemIdLocation() const { return uniformLocation(ITEM_ID_UNIFORM); }
    int getMapCenterCoordLocation() const { return uniformLocation(MAP_CENTER_COORD_UNIFORM); }
    int getMapGlobalCoordLocation() const { return uniformLocation(MAP_GLOBAL_COORD_UNIFORM); }
    int getMapZoomLocation() const { return uniformLocation(MAP_ZOOM_UNIFORM); }

    void addMultiTexture(const std::string& file);
    void clearMultiTextures();
    void bindMultiTextures();

    // Each uploads only a change and then keeps the new value. The colour counts as changed only
    // when one of its components changes in 8 bits; the resolution compares as integers.
    void setTransformMatrix(const Matrix3& matrix);
    void setProjectionMatrix(const Matrix3& matrix);
    void setTextureMatrix(const Matrix3& matrix);
    void setColor(const Color& color);
    void setOpacity(float opacity);
    void setResolution(const Size& resolution);
    // u_Time: the clock's seconds since this program's start.
    void updateTime();

    const Color& getColor() const { return m_color; }
    float getOpacity() const { return m_opacity; }
    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }
    const Matrix3& getProjectionMatrix() const { return m_projectionMatrix; }
    const Matrix3& getTextureMatrix() const { return m_textureMatrix; }
    const Size& getResolution() const { return m_resolution; }
    float getTime() const { return m_time; }
    float getStartTime() const { return m_startTime; }
    const std::vector<TexturePtr>& getMultiTextures() const { return m_multiTextures; }

private:
    void uploadMatrix(int slot, const Matrix3& matrix);

    float m_startTime;
    Color m_color;
    float m_opacity = 1.0f;
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    Matrix3 m_textureMatrix;
    Size m_resolution;
    float m_time = 0;
    std::vector<TexturePtr> m_multiTextures;
    bool m_itemIdUniform = false;
    bool m_mapUniforms = false;
};
