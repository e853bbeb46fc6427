#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/Shader.h"
#include "framework/graphics/declarations.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A GL program made of attached shaders, linked on demand and made current on demand. The
// program last made current is remembered for all programs and both painters, so binding the
// current program again and releasing when none is current cost no GL call.
class ShaderProgram : public LuaObject {
public:
    static constexpr int kMaxUniforms = 30;

    ShaderProgram();
    ~ShaderProgram() override;

    bool addShader(const ShaderPtr& shader);
    bool addShaderFromSource(Shader::ShaderType shaderType, const std::string& sourceCode);
    virtual bool link();
    bool bind();
    static void release();

    // This program must be current.
    void setUniformValue(const std::string& name, float value);
    void setUniformValue(const std::string& name, float x, float y);

    bool isLinked() const { return m_linked; }
    uint32_t getProgramId() const { return m_programId; }
    const std::vector<ShaderPtr>& getShaders() const { return m_shaders; }
    static uint32_t getCurrentProgramId() { return m_currentProgram; }

protected:
    void bindUniformLocation(int slot, const char* name);
    int uniformLocation(int slot) const { return m_uniformLocation[slot]; }

    bool m_linked = false;
    uint32_t m_programId = 0;

private:
    static uint32_t m_currentProgram;

    std::vector<ShaderPtr> m_shaders;
    std::array<int32_t, kMaxUniforms> m_uniformLocation;
};
