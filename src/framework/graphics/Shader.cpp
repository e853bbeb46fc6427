/*
 * Keeps one GL shader object from creation to deletion. compileSourceFile reads a text and hands
 * it to compileSourceCode, and infoLog then fetches what GL said about that compile. A failed
 * compile is reported only as false, so a caller that wants the reason asks infoLog afterwards.
 */
#include "framework/graphics/Shader.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/Graphics.h"

#include <GL/glew.h>

#include <vector>

Shader::Shader(ShaderType shaderType)
    : m_shaderType(shaderType)
{
    m_shaderId = glCreateShader(shaderType == Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (m_shaderId == 0)
        g_logger.fatal("Unable to create GL shader");
}

Shader::~Shader()
{
    if (g_graphics.isAlive() && m_shaderId != 0)
        glDeleteShader(m_shaderId);
}

bool Shader::compileSourceCode(const std::string& sourceCode)
{
    // These three lines go before the text, so a line number in GL's log is three higher than in
    // sourceCode, and a #version directive in the text would no longer come first.
    static const std::string qualifierDefines = "#define lowp\n#define mediump\n#define highp\n";
    const std::string code = qualifierDefines + sourceCode;
    const char* text = code.c_str();
    glShaderSource(m_shaderId, 1, &text, nullptr);
    glCompileShader(m_shaderId);
    GLint status = GL_FALSE;
    glGetShaderiv(m_shaderId, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

bool Shader::compileSourceFile(const std::string& sourceFile)
{
    std::string sourceCode;
    try {
        sourceCode = g_resources.readFileContents(sourceFile);
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("unable to load shader source form file '%s': %s", sourceFile, e.what()));
        return false;
    }
    return compileSourceCode(sourceCode);
}

std::string Shader::infoLog()
{
    GLint length = 0;
    glGetShaderiv(m_shaderId, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero, so a length of 1 is still an empty log.
    if (length < 2)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(m_shaderId, length - 1, nullptr, buffer.data());
    return std::string(buffer.data());
}
