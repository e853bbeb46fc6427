// The creature's mark pictures set from Lua: each setter of the Creature table loads its own slot
// from a PNG file written by the test, on a real GL context (Mesa under Xvfb), and an empty name
// clears it.
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/bindings/FrameworkBindings.h"

#include "client/objects/Creature.h"
#include "client/bindings/ClientLuaApi.h"

#include "support/DispatcherScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace embr::test;

namespace {

// A GL context and a data directory, with a Lua state holding both script APIs as at start-up
// and a creature "c" in it.
class CreatureBindingsGlTest : public WithDataDir<GlTest> {
protected:
    // Each stage needs the one before it: the GL context and data directory first, then the
    // dispatcher, then the Lua state, and only then the two script APIs. The creature comes last,
    // so that its class is already registered when it is pushed as the global "c".
    void SetUp() override
    {
        WithDataDir<GlTest>::SetUp();
        // A fatal failure in the base set-up ends only that function, so it is tested here.
        // Returning now leaves m_dispatcher null, and TearDown reads that as "Lua was never
        // started".
        if (HasFatalFailure())
            return;
        m_dispatcher = std::make_unique<DispatcherScope>();
        g_lua.init();
        registerFrameworkBindings();
        registerClientLuaApi();
        m_creature = CreaturePtr(new Creature);
        g_lua.pushValues(m_creature);
        g_lua.setGlobal("c");
    }

    void TearDown() override
    {
        // The fixture gives up its own reference first; the global "c" may hold another until the
        // Lua state is terminated.
        m_creature = nullptr;
        if (m_dispatcher) {
            g_lua.clearStack();
            g_lua.terminate();
            m_dispatcher.reset();
        }
        // Cached textures belong to the GL context, so the cache is emptied while that context
        // still exists, before the base class takes it down.
        if (hasContext())
            g_textures.clearCache();
        WithDataDir<GlTest>::TearDown();
    }

    // Runs a chunk with no arguments and no results, so a snippet shows its effect only through
    // the objects it changes.
    void run(const std::string& code)
    {
        g_lua.loadChunk(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    // Writes a 4 by 4 picture of one colour under the name plus ".efx". The tests pass scripts the
    // name without that ending.
    void picture(const std::string& name) { writePng(name + ".efx", solidImage(Size(4, 4), rgba(10, 20, 30))); }

    std::unique_ptr<DispatcherScope> m_dispatcher;
    CreaturePtr m_creature;
};

TEST_F(CreatureBindingsGlTest, EachMarkSetterLoadsItsOwnSlotAndAnEmptyNameClearsIt)
{
    const Creature& c = *m_creature;
    const struct {
        const char* setter;
        std::function<TexturePtr()> get;
    } slots[] = {
        { "setSkullTexture", [&] { return c.getSkullTexture(); } },
        { "setHpBarSkinTexture", [&] { return c.getHpBarSkinTexture(); } },
        { "setCrownTexture", [&] { return c.getCrownTexture(); } },
        { "setEmblemTexture", [&] { return c.getEmblemTexture(); } },
        { "setIconTexture", [&] { return c.getIconTexture(); } },
        { "setPvpIconTexture", [&] { return c.getPvpIconTexture(); } },
        { "setDirectionArrowTexture", [&] { return c.getDirectionArrowTexture(); } },
    };
    // The slots run in turn on one creature, each with a file named after its setter, so a setter
    // that filled another slot would leave its own getter null or with the wrong source.
    for (const auto& slot : slots) {
        SCOPED_TRACE(slot.setter);
        const std::string file = std::string("/images/") + slot.setter;
        picture(file);
        run(std::string("c:") + slot.setter + "('" + file + "')");
        // Fatal on purpose, since the next two lines dereference the texture.
        ASSERT_NE(slot.get(), nullptr);
        EXPECT_EQ(slot.get()->getSource(), file);
        EXPECT_EQ(slot.get()->getSize(), Size(4, 4));
        run(std::string("c:") + slot.setter + "('')");
        EXPECT_EQ(slot.get(), nullptr);
    }
}

TEST_F(CreatureBindingsGlTest, TheShieldTakesItsBlinkPictureFromTheSecondArgument)
{
    picture("/images/shield");
    picture("/images/shieldblink");
    run("c:setShieldTexture('/images/shield', '/images/shieldblink')");
    ASSERT_NE(m_creature->getShieldTexture(), nullptr);
    EXPECT_EQ(m_creature->getShieldTexture()->getSource(), "/images/shield");
    ASSERT_NE(m_creature->getShieldBlinkTexture(), nullptr);
    EXPECT_EQ(m_creature->getShieldBlinkTexture()->getSource(), "/images/shieldblink");
    // The text 'false' as second argument leaves no blink picture, even though one was set by the
    // call before, while the shield itself stays loaded.
    run("c:setShieldTexture('/images/shield', 'false')");
    EXPECT_NE(m_creature->getShieldTexture(), nullptr);
    EXPECT_EQ(m_creature->getShieldBlinkTexture(), nullptr);
}

} // namespace
