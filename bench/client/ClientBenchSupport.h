#pragma once

#include "framework/util/Size.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/Graphics.h"

#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/GlContext.h"
#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace embr::bench {

// A data directory of the benchmark's own, a Lua state for the load callbacks and empty thing
// tables, for one benchmark; the game's version and features as the files to load want them, in
// the fake session scope of the benchmark's layer (the protocol's benchmarks take the fake server
// session, which hears what the server tells).
template <class Session> class BasicClientBenchScope {
public:
    explicit BasicClientBenchScope(int clientVersion, std::initializer_list<Kzn::GameFeature> features = {})
        : m_game(clientVersion, features)
    {
        embr::test::openVfs();
        embr::test::mountDataDir(m_dir);
        g_lua.init();
        g_things.init();
    }
    ~BasicClientBenchScope()
    {
        g_sprites.unload();
        g_things.terminate();
        g_lua.terminate();
        embr::test::closeVfs();
    }
    BasicClientBenchScope(const BasicClientBenchScope&) = delete;
    BasicClientBenchScope& operator=(const BasicClientBenchScope&) = delete;

    // Writes the thing data and sprite files given into the data directory and loads both; false
    // when either does not load.
    static bool loadFiles(const std::string& things, const std::string& sprites)
    {
        embr::test::writeEnciphered("/things.edpx", things);
        embr::test::writeEnciphered("/sprites.espx", sprites);
        return g_things.loadDat("/things") && g_sprites.loadSpr("/sprites");
    }

private:
    Session m_game;
    embr::test::TempDir m_dir;
};
using ClientBenchScope = BasicClientBenchScope<embr::test::FakeSession>;

// One GL context of `size` and the graphics manager on it, made once for the run (Mesa under
// $DISPLAY); false when no context could be made. A program asks it with one size only.
inline bool initBenchGraphics(const Size& size)
{
    static const bool ready = [&size] {
        ::setenv("LP_PERF", "no_rast_linear", 0);
        static embr::test::GlContext context(size);
        if (!context.valid())
            return false;
        g_graphics.init();
        g_graphics.resize(size);
        return true;
    }();
    return ready;
}

} // namespace embr::bench
