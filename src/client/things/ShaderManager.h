#pragma once

#include "framework/graphics/declarations.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

// The client's named painter programs: the sixteen built from the texts compiled into the
// program, and those that scripts make from files or text. Every program goes into the registry
// before it is compiled and stays there when compiling or linking fails, so a failed reload
// leaves an unlinked program under the name; callers take null for "draw without a shader".
class ShaderManager {
public:
    static constexpr size_t kBuiltInCount = 16;

    // Builds the built-in programs when the selected painter can run shaders; otherwise they stay
    // null. Leaves no program in use.
    void init();
    void terminate();

    PainterShaderProgramPtr createShader(const std::string& name);
    PainterShaderProgramPtr createFragmentShader(const std::string& name, const std::string& file);
    PainterShaderProgramPtr createFragmentShaderFromCode(const std::string& name, const std::string& code);
    PainterShaderProgramPtr createItemShader(const std::string& name, const std::string& file);
    PainterShaderProgramPtr createMapShader(const std::string& name, const std::string& file);

    PainterShaderProgramPtr getShader(const std::string& name);
    const PainterShaderProgramPtr& getDefaultItemShader() const { return m_builtIn[0]; }
    const PainterShaderProgramPtr& getDefaultMapShader() const { return m_builtIn[1]; }
    // In creation order: Item, Map, Sepia, the tints and pulses, the fog, the fury, the texture effect.
    const std::array<PainterShaderProgramPtr, kBuiltInCount>& getBuiltInShaders() const { return m_builtIn; }

private:
    // createShader, the standard vertex shader, the fragment that addFragment adds (logging how it
    // failed, if it does) and the link; each failure logs its line and answers null.
    PainterShaderProgramPtr createProgram(const std::string& name, const std::function<bool(PainterShaderProgram&)>& addFragment,
        const std::string& loadError, const std::string& linkError);

    std::array<PainterShaderProgramPtr, kBuiltInCount> m_builtIn;
    std::unordered_map<std::string, PainterShaderProgramPtr> m_shaders;
};

extern ShaderManager g_shaders;
