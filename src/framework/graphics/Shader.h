#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/graphics/declarations.h"

#include <cstdint>
#include <string>

// One compiled GL shader object.
class Shader : public stdext::shared_object {
public:
    enum ShaderType { Vertex = 0, Fragment = 1 };

    explicit Shader(ShaderType shaderType);
    ~Shader() override;

    // The text gets empty definitions of lowp, mediump and highp in front, so texts written
    // with precision qualifiers compile on desktop GL.
    bool compileSourceCode(const std::string& sourceCode);
    bool compileSourceFile(const std::string& sourceFile);
    std::string infoLog();

    uint32_t getShaderId() const { return m_shaderId; }
    ShaderType getShaderType() const { return m_shaderType; }

private:
    uint32_t m_shaderId = 0;
    ShaderType m_shaderType;
};
