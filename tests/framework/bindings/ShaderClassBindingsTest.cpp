#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderProgram.h"
#include "framework/bindings/ClassBindings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shader programs need the GL context of the test program (GlTest) to exist at all.
class ShaderClassBindingsTest : public embr::test::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        g_lua.init();
        m_luaUp = true;
        registerUIAndNetworkClasses();
    }
    // Runs after a set-up that failed for want of a display, too.
    void TearDown() override
    {
        if (m_luaUp) {
            g_lua.clearStack();
            g_lua.terminate();
        }
        GlTest::TearDown();
    }

    template <class T> T eval(const std::string& expression)
    {
        g_lua.evalExpression(expression);
        return g_lua.popAs<T>();
    }

private:
    bool m_luaUp = false;
};

TEST_F(ShaderClassBindingsTest, APainterProgramIsItsOwnClassOnLuaObjectAlone)
{
    ASSERT_TRUE(hasContext());
    g_lua.pushLuaObject(PainterShaderProgramPtr(new PainterShaderProgram));
    g_lua.setGlobal("painter");
    g_lua.pushLuaObject(ShaderProgramPtr(new ShaderProgram));
    g_lua.setGlobal("plain");

    EXPECT_EQ(eval<std::string>("painter:getClassName()"), "PainterShaderProgram");
    EXPECT_TRUE(eval<bool>("rawequal(getmetatable(painter), PainterShaderProgram_mt)"));
    EXPECT_EQ(eval<std::string>("type(painter.addMultiTexture)"), "function");
    // The native class derives from ShaderProgram, the script class straight from LuaObject.
    EXPECT_TRUE(eval<bool>("rawequal(getmetatable(PainterShaderProgram).__index, LuaObject)"));

    EXPECT_EQ(eval<std::string>("plain:getClassName()"), "ShaderProgram");
    EXPECT_TRUE(eval<bool>("plain.addMultiTexture == nil"));
    EXPECT_GE(eval<int>("plain:getUseCount()"), 1);

    g_lua.loadChunk("painter = nil plain = nil collectgarbage() collectgarbage()", "=test");
    g_lua.protectedCall(0, 0);
}

} // namespace
