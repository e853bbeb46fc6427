#pragma once

#include "framework/util/Size.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"

#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/GlContext.h"
#include "support/TempDir.h"
#include "support/VfsFixture.h"
#include "support/WaitUntil.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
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
//
// An X server refuses connections for a moment after its last client left (it resets unless
// told not to), and one shared by programs started together may refuse one while busy: the
// program run just after another then found no context, though the next one did. The context
// is asked again until the server answers, for ten seconds at most.
inline bool initBenchGraphics(const Size& size)
{
    static const bool ready = [&size] {
        ::setenv("LP_PERF", "no_rast_linear", 0);
        static std::unique_ptr<embr::test::GlContext> context;
        const bool made = embr::test::waitUntil([&] {
            context.reset();
            context = std::make_unique<embr::test::GlContext>(size);
            return context->valid();
        });
        if (!made) {
            std::fprintf(stderr, "no GL context: %s\n", context->error().c_str());
            return false;
        }
        g_graphics.init();
        g_graphics.resize(size);
        return true;
    }();
    return ready;
}

// Draws as the application draws a frame: between beginRender and endRender, so that the
// painter holds draws of one state back and sends them as one.
template <class Draw> void inFrame(Draw&& draw)
{
    g_painter->beginRender();
    draw();
    g_painter->endRender();
}

// The draw calls the painter sends for one frame of draw.
template <class Draw> uint64_t drawCallsOf(Draw&& draw)
{
    const uint64_t before = g_painter->getDrawCalls();
    embr::bench::inFrame(draw);
    return g_painter->getDrawCalls() - before;
}

} // namespace embr::bench
