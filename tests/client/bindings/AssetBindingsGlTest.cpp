// g_shaders on a real GL context (Mesa under Xvfb): the default programs and the registry seen
// from Lua, with the shader painter and on a context without it; and the map's ghost mode, which
// needs the painter.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"

#include "client/things/ShaderManager.h"
#include "client/bindings/ClientLuaState.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace embr::test;

namespace {

// Multiplies the texture by the painter's colour. The varying must keep the name the vertex stage
// writes, or the program does not link. The tests store this text as tint.frag and load it as
// '/tint'.
const char* const kFragment = R"(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord) * u_Color; }
)";

// The client's script API on a state of its own beside the program's GL context.
class ShaderBindingsTest : public WithDataDir<GlTest>, protected ClientLuaState {
protected:
    void SetUp() override
    {
        // The GL context has to stand before the script state opens. A fatal failure in the base
        // returns only from the base, hence the check before going on.
        WithDataDir<GlTest>::SetUp();
        if (HasFatalFailure())
            return;
        openClientLua();
    }

    void TearDown() override
    {
        // The script state goes first, since its values may hold shader programs, which must be
        // released while the context is still there. Then the painter drops its current program,
        // the registry is emptied, and the base ends the context last. Without a context, as after
        // a failed set-up, the painter and registry steps are skipped.
        closeClientLua();
        if (hasContext()) {
            g_painter->setShaderProgram(nullptr);
            g_shaders.terminate();
        }
        WithDataDir<GlTest>::TearDown();
    }

    void expect(const std::vector<std::pair<std::string, std::string>>& cases)
    {
        // Results are compared as strings, so the expressions wrap booleans, nil and objects in
        // tostring; a failure prints the expression that gave it.
        for (const auto& [expression, expected] : cases)
            EXPECT_EQ(eval<std::string>(expression), expected) << expression;
    }
};

// Takes the registry through its states in order: empty before init(), filled by it, then added to
// by each Lua creator, and last the creators' failures. Later steps rely on the programs and the
// tint file made by earlier ones.
TEST_F(ShaderBindingsTest, DefaultProgramsAndTheRegistryWithTheShaderPainter)
{
    if (!g_graphics.canUseShaders())
        FAIL() << "the shader painter is not available on this context: " << g_graphics.getVersion();
    // Nil until the client's shader set-up has made them.
    expect({ { "tostring(g_shaders.getDefaultItemShader()) .. ' ' .. tostring(g_shaders.getDefaultMapShader())", "nil nil" } });
    g_shaders.init();
    // Compares the pointers, so Lua must hand out the very program the registry keeps under that
    // name, not an equal one.
    EXPECT_EQ(eval<PainterShaderProgramPtr>("g_shaders.getDefaultItemShader()"), g_shaders.getShader("Item"));
    EXPECT_EQ(eval<PainterShaderProgramPtr>("g_shaders.getDefaultMapShader()"), g_shaders.getShader("Map"));
    expect({
        { "tostring(g_shaders.getDefaultItemShader() == g_shaders.getShader('Item'))", "true" },
        { "tostring(g_shaders.getDefaultItemShader() ~= g_shaders.getDefaultMapShader())", "true" },
        { "tostring(g_shaders.getShader('Sepia') ~= nil)", "true" },
        { "tostring(g_shaders.getShader('never made'))", "nil" },
        { "tostring(g_shaders.getShader('item'))", "nil" },
    });

    // A name used again takes the new program.
    run("first = g_shaders.createShader('mine') second = g_shaders.createShader('mine')");
    // The first program lives on through its Lua global after the registry has let go of it, which
    // is what lets the two be compared.
    expect({
        { "tostring(first ~= nil and second ~= nil and first ~= second)", "true" },
        { "tostring(g_shaders.getShader('mine') == second)", "true" },
    });

    // Written without being named in full by the scripts: they pass '/tint' and the loader finds
    // tint.frag.
    m_data->dir().write("tint.frag", kFragment);
    run(R"(
        fromCode = g_shaders.createFragmentShaderFromCode('code', 'void main() { gl_FragColor = vec4(1.0); }')
        fromFile = g_shaders.createFragmentShader('tint', '/tint')
        item = g_shaders.createItemShader('item tint', '/tint')
        map = g_shaders.createMapShader('map tint', '/tint')
    )");
    for (const char* name : { "fromCode", "fromFile", "item", "map" }) {
        const PainterShaderProgramPtr program = eval<PainterShaderProgramPtr>(name);
        ASSERT_TRUE(program) << name;
        // A program that is not nil could still have failed to link, so the link state is checked
        // by itself.
        EXPECT_TRUE(program->isLinked()) << name;
    }
    expect({
        { "tostring(g_shaders.getShader('code') == fromCode)", "true" },
        { "tostring(g_shaders.getShader('map tint') == map)", "true" },
    });

    // The creators log their failures and give nil.
    const std::vector<std::pair<std::string, std::string>> failures = {
        { "g_shaders.createFragmentShader('lost', '/no such shader')", "lost" },
        { "g_shaders.createFragmentShaderFromCode('broken', 'this is not a shader')", "broken" },
        { "g_shaders.createItemShader('lost item', '/no such shader')", "lost item" },
    };
    // A fresh capture for each case keeps one creator's error from satisfying the check of the
    // next.
    for (const auto& [expression, name] : failures) {
        LogCapture log;
        EXPECT_TRUE(eval<bool>(expression + " == nil")) << expression;
        EXPECT_TRUE(log.contains("ERROR:")) << expression << "\n" << log.text();
    }
    // One nil is enough for all six globals, because Lua fills the missing values of an assignment
    // with nil.
    run("first, second, fromCode, fromFile, item, map = nil");
}

// The fixed-function painter runs no programs; on the cut-down contexts there is no shader
// painter at all.
TEST_F(ShaderBindingsTest, WithoutShadersEveryGetterAndCreatorGivesNil)
{
    // Where shaders work, the painter is switched to the fixed-function engine; elsewhere the
    // context already has none, and the check below confirms that both ways lead to the same
    // state.
    if (g_graphics.canUseShaders()) {
        ASSERT_TRUE(useEngine(Engine::OpenGL1));
    }
    ASSERT_FALSE(g_graphics.canUseShaders());
    // The start must be harmless without shaders and leave no entry behind, not even an empty one
    // that a lookup would return.
    g_shaders.init();
    expect({
        { "tostring(g_shaders.getDefaultItemShader()) .. ' ' .. tostring(g_shaders.getDefaultMapShader())", "nil nil" },
        { "tostring(g_shaders.getShader('Item')) .. ' ' .. tostring(g_shaders.getShader('Sepia'))", "nil nil" },
    });
    // The file is there on purpose, so a nil from the creators that read it cannot come from a
    // missing file.
    m_data->dir().write("tint.frag", kFragment);
    const std::vector<std::pair<std::string, std::string>> creators = {
        { "g_shaders.createShader('mine')", "mine" },
        { "g_shaders.createFragmentShader('tint', '/tint')", "tint" },
        { "g_shaders.createFragmentShaderFromCode('code', 'void main() { gl_FragColor = vec4(1.0); }')", "code" },
        { "g_shaders.createItemShader('item tint', '/tint')", "item tint" },
        { "g_shaders.createMapShader('map tint', '/tint')", "map tint" },
    };
    for (const auto& [expression, name] : creators) {
        LogCapture log;
        EXPECT_TRUE(eval<bool>(expression + " == nil")) << expression;
        // The full message with the name shows that the creator refused for lack of shader support
        // and not for a fault in the source.
        EXPECT_TRUE(log.contains("ERROR: unable to create shader '" + name + "', shaders are not supported")) << expression << "\n"
                                                                                                              << log.text();
        // A refused creation must not leave its name in the registry.
        EXPECT_TRUE(eval<bool>("g_shaders.getShader('" + name + "') == nil")) << name;
    }
}

// The map's ghost mode is the painter's opacity while the scripts draw a view through it.
TEST_F(ShaderBindingsTest, GhostModeSetsThePaintersOpacityUntilItEnds)
{
    run("g_map.beginGhostMode(0.25)");
    EXPECT_FLOAT_EQ(g_painter->getOpacity(), 0.25f);
    // The opacity belongs to the one shared painter, so the end must set it back to 1 or whatever
    // is drawn next would stay faded.
    run("g_map.endGhostMode()");
    EXPECT_FLOAT_EQ(g_painter->getOpacity(), 1.0f);
}

} // namespace
