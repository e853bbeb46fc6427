/*
 * Builds GL programs from shaders and keeps track of which one is in use. Adding a shader marks
 * the program unlinked, bind links it if needed and makes it current, and release leaves none
 * current. The static m_currentProgram is shared by all programs, so a glUseProgram call made
 * elsewhere would leave it out of step with GL.
 */
#include "framework/graphics/ShaderProgram.h"

#include "framework/core/Logger.h"
#include "framework/graphics/Graphics.h"

#include <GL/glew.h>

uint32_t ShaderProgram::m_currentProgram = 0;

ShaderProgram::ShaderProgram()
{
    // GL ignores a uniform set at location -1, so slots not yet bound do no harm.
    m_uniformLocation.fill(-1);
    m_programId = glCreateProgram();
    if (m_programId == 0)
        g_logger.fatal("Unable to create GL shader program");
}

ShaderProgram::~ShaderProgram()
{
    if (g_graphics.isAlive() && m_programId != 0) {
        // GL may hand a deleted program's id out again; the new program must not pass for
        // current while the old one is still in use.
        if (m_currentProgram == m_programId)
            release();
        glDeleteProgram(m_programId);
    }
}

bool ShaderProgram::addShader(const ShaderPtr& shader)
{
    glAttachShader(m_programId, shader->getShaderId());
    m_linked = false;
    // The reference keeps the shader object alive as long as the program.
    m_shaders.push_back(shader);
    return true;
}

bool ShaderProgram::addShaderFromSource(Shader::ShaderType shaderType, const std::string& sourceCode)
{
    ShaderPtr shader(new Shader(shaderType));
    if (!shader->compileSourceCode(sourceCode)) {
        g_logger.error("failed to compile shader: " + shader->infoLog());
        return false;
    }
    return addShader(shader);
}

bool ShaderProgram::link()
{
    if (m_linked)
        return true;

    glLinkProgram(m_programId);
    GLint status = 0;
    glGetProgramiv(m_programId, GL_LINK_STATUS, &status);
    // After a failure this stays false, so the next bind of a program that is not current links
    // again and logs again.
    m_linked = status != 0;
    if (!m_linked) {
        GLint length = 0;
        glGetProgramiv(m_programId, GL_INFO_LOG_LENGTH, &length);
        std::string log;
        if (length > 1) {
            std::vector<char> buffer(static_cast<size_t>(length), '\0');
            glGetProgramInfoLog(m_programId, length - 1, nullptr, buffer.data());
            log = buffer.data();
        }
        g_logger.logWithTrace(Fw::LogWarning, log, "ShaderProgram::link");
    }
    return m_linked;
}

bool ShaderProgram::bind()
{
    // A program that is already current returns here without its link state being looked at.
    if (m_currentProgram != m_programId) {
        if (!m_linked && !link())
            return false;
        glUseProgram(m_programId);
        m_currentProgram = m_programId;
    }
    return true;
}

void ShaderProgram::release()
{
    if (m_currentProgram != 0) {
        m_currentProgram = 0;
        glUseProgram(0);
    }
}

void ShaderProgram::setUniformValue(const std::string& name, float value)
{
    glUniform1f(glGetUniformLocation(m_programId, name.c_str()), value);
}

void ShaderProgram::setUniformValue(const std::string& name, float x, float y)
{
    glUniform2f(glGetUniformLocation(m_programId, name.c_str()), x, y);
}

// GL knows locations only after a successful link, and a later link may change them, so slots are
// bound after linking. The slot is not checked: it must lie in 0 to kMaxUniforms - 1.
void ShaderProgram::bindUniformLocation(int slot, const char* name) { m_uniformLocation[slot] = glGetUniformLocation(m_programId, name); }
