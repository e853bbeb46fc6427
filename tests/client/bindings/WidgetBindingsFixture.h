#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/things/const.h"
#include "client/map/Map.h"
#include "client/session/Game.h"

#include "ClientLuaFixture.h"
#include "support/LogCapture.h"
#include "support/SpriteFileWriter.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace embr::test {

// A snippet and what it gives: the text of its values through show, or, starting with "!", a
// part of the error it must raise.
struct SnippetCase {
    const char* code;
    const char* expected;
};

// The game widgets' script API on the real registrars and the real session: a data directory
// with thing types and sprites written here and loaded (items of solid colours from 100, an
// outfit whose four directions have colours of their own, an effect of two phases), g_ui's root,
// and Lua helpers for snippets:
//   keep(widget) -> widget, destroyed after the test (a minimap and its layout hold each other
//     until then);
//   show(...) -> the values as one text: nil, booleans, numbers, strings as they are, tables as
//     {key=value,...} by sorted keys, objects by their class name;
//   note(text) adds to events, which notes() reads back joined by ';'.
class WidgetBindingsFixture : public ClientLuaFixture {
public:
    using Pixel = SpriteRun::Pixel;

    enum ItemId : uint16_t { Ground = 100, Stackable, Fluid, Splash, Plain };
    static constexpr uint16_t kOutfit = 1;
    static constexpr uint16_t kEffect = 1;
    static constexpr int kClientVersion = 860;

    static Pixel itemColour(uint16_t id)
    {
        static const Pixel colours[] = { Pixel(255, 0, 0), Pixel(0, 255, 0), Pixel(0, 0, 255), Pixel(255, 255, 0), Pixel(255, 0, 255) };
        return colours[id - Ground];
    }
    // North, east, south, west.
    static std::vector<Pixel> directionColours()
    {
        return { Pixel(10, 20, 30), Pixel(40, 50, 60), Pixel(70, 80, 90), Pixel(100, 110, 120) };
    }
    static Pixel effectColour(int phase) { return phase == 0 ? Pixel(200, 0, 0) : Pixel(0, 0, 200); }

    void SetUp() override
    {
        openVfs();
        ASSERT_NO_FATAL_FAILURE(mountDataDir(m_dir));
        ClientLuaFixture::SetUp();
        // The features the written files are laid out for, and no other.
        g_game.setClientVersion(kClientVersion);
        g_game.resetFeatures();
        g_game.enableFeature(Kzn::GameSpritesAlphaChannel);
        g_game.enableFeature(Kzn::GameEnhancedAnimations);
        g_things.init();
        g_ui.init();
        g_lua.exposeGlobalFunction("settle", [] { g_dispatcher.poll(); });
        run(R"(
            events = {}
            function note(text) events[#events + 1] = tostring(text) end
            made = {}
            function keep(widget) made[#made + 1] = widget return widget end
            local function one(v)
                local t = type(v)
                if t == 'table' then
                    local keys = {}
                    for k in pairs(v) do keys[#keys + 1] = k end
                    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
                    local parts = {}
                    for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. one(v[k]) end
                    return '{' .. table.concat(parts, ',') .. '}'
                elseif t == 'userdata' then
                    return v:getClassName()
                end
                return tostring(v)
            end
            function show(...)
                local parts = {}
                for i = 1, select('#', ...) do parts[i] = one((select(i, ...))) end
                return table.concat(parts, ' ')
            end
        )");
        if (m_loadSprites) {
            ASSERT_NO_FATAL_FAILURE(loadTypes());
        } else {
            // A load that fails leaves the sprite manager without a file, whatever earlier tests
            // loaded; it logs why.
            LogCapture quiet;
            ASSERT_FALSE(g_sprites.loadSpr("/no-sprites"));
        }
    }

    void TearDown() override
    {
        run("for _, w in ipairs(made) do if not w:isDestroyed() then w:destroy() end end made = nil events = nil");
        g_ui.terminate();
        g_map.clean();
        g_dispatcher.poll();
        run("collectgarbage() collectgarbage()");
        g_things.terminate();
        g_sprites.unload();
        g_game.setClientVersion(0);
        g_game.resetFeatures();
        ClientLuaFixture::TearDown();
        closeVfs();
    }

    // The values of a Lua function body, through show.
    std::string result(const std::string& body) { return eval<std::string>("show((function()\n" + body + "\nend)())"); }
    std::string notes() { return eval<std::string>("table.concat(events, ';')"); }

    // Each case after the prefix, in a function of its own: its values through show, or the
    // error it raises.
    void expectCases(const std::string& prefix, const std::vector<SnippetCase>& cases);

    template <class T> stdext::shared_object_ptr<T> global(const std::string& name) { return eval<stdext::shared_object_ptr<T>>(name); }

    void write(const std::string& path, const std::string& text) { writeEnciphered(path, text); }

    // A markup file "/ui/<name>.eux" of the text, loaded under g_ui's root: its main widget as
    // the Lua global of the name, kept with its children; false, with the log, when nothing loads.
    ::testing::AssertionResult loadMarkup(const std::string& name, const std::string& text)
    {
        write("/ui/" + name + ".eux", text);
        LogCapture log;
        const UIWidgetPtr widget = g_ui.loadUI("/ui/" + name, g_ui.getRootWidget());
        if (!widget)
            return ::testing::AssertionFailure() << log.text();
        g_lua.pushLuaObject(widget);
        g_lua.setGlobal(name);
        run("keep(" + name + ") for _, child in ipairs(" + name + ":getChildren()) do keep(child) end");
        return ::testing::AssertionSuccess();
    }

    void loadTypes()
    {
        using Group = ThingDataWriter::Group;
        using Record = ThingDataWriter::Record;
        auto solid = [&](const Pixel& pixel) {
            return uint32_t(m_sprites.addSprite({ SpriteRun(0, std::vector<Pixel>(SpriteManager::kSpritePixels, pixel)) }));
        };
        auto record = [](const Group& group, std::vector<ThingDataWriter::Attribute> attributes) {
            Record r;
            r.groups = { group };
            r.attributes = std::move(attributes);
            return r;
        };
        auto one = [&](uint16_t id) {
            Group group;
            group.sprites = { solid(itemColour(id)) };
            return group;
        };
        ThingDataWriter writer;
        writer.setCounts(Plain, kOutfit, kEffect, 0);
        writer.addRecord(record(one(Ground), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) }));
        writer.addRecord(record(one(Stackable), { ThingDataWriter::flag(Kzn::ThingAttrStackable) }));
        writer.addRecord(record(one(Fluid), { ThingDataWriter::flag(Kzn::ThingAttrFluidContainer) }));
        writer.addRecord(record(one(Splash), { ThingDataWriter::flag(Kzn::ThingAttrSplash) }));
        writer.addRecord(record(one(Plain), {}));

        Group outfit;
        outfit.patternX = 4;
        for (const Pixel& pixel : directionColours())
            outfit.sprites.push_back(solid(pixel));
        writer.addRecord(record(outfit, {}));

        Group effect;
        effect.phases = 2;
        effect.sprites = { solid(effectColour(0)), solid(effectColour(1)) };
        ThingDataWriter::AnimatorRecord animator;
        animator.async = 1;
        animator.durations.assign(2, { 100u, 100u });
        effect.animator = animator;
        writer.addRecord(record(effect, {}));

        write("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
        write("/sprites.espx", m_sprites.bytes());
        ASSERT_TRUE(g_sprites.loadSpr("/sprites"));
    }

protected:
    // Set false by a fixture whose sprite file must not be there.
    bool m_loadSprites = true;
    TempDir m_dir;
    SpriteFileWriter m_sprites { 0x5EA1, false, 4 };
};

inline void WidgetBindingsFixture::expectCases(const std::string& prefix, const std::vector<SnippetCase>& cases)
{
    for (const SnippetCase& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string body = prefix + "\n" + c.code;
        const std::string expected = c.expected;
        if (!expected.empty() && expected[0] == '!') {
            LogCapture quiet;
            const std::string error = failure("local _ = (function()\n" + body + "\nend)()");
            EXPECT_NE(error.find(expected.substr(1)), std::string::npos) << error;
        } else {
            try {
                EXPECT_EQ(result(body), expected);
            } catch (const LuaException& e) {
                ADD_FAILURE() << e.what();
            }
        }
        g_lua.clearStack();
    }
}

} // namespace embr::test
