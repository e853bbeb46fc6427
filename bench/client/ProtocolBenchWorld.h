#pragma once

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/net/InputMessage.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/Position.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"

#include "support/LogCapture.h"
#include "support/VfsFixture.h"

#include <string>

namespace embr::bench {

// What a protocol benchmark reads its messages into: the script classes that parsing meets (the
// callbacks look for handlers along them), an empty map centred where the messages place the
// player, and the message modes of the protocol version.
inline void openProtocolWorld(const Position& centre)
{
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    g_lua.exposeClass<Creature, Thing>();
    g_lua.exposeClass<InputMessage, LuaObject>();
    g_lua.exposeClass<Protocol, LuaObject>();
    g_lua.exposeClass<ProtocolGame, Protocol>();
    g_map.clean();
    g_map.resetAwareRange();
    g_map.setCentralPosition(centre);
    Proto::buildMessageModesMap();
}

// What a new creature or rising text looks up, present as the application has it after start-up:
// the texture cache (a missing picture is then remembered as the empty texture instead of read
// again for every creature) and the bitmap fonts of names, levels and rising texts. The protocol
// benchmarks have no GL context, so the fonts are descriptions whose sheet is missing and stays
// empty; each lookup is then the found-font and cached-texture path a game takes.
class ClientLooksScope {
public:
    ClientLooksScope()
    {
        g_textures.init();
        // Each font logs its missing sheet once; the benchmarks' output is kept to their rows.
        const embr::test::LogCapture quiet;
        for (const char* name :
            { "creature-name-font-green", "creature-name-font-yellow", "creature-name-font-red", "verdana-11px-rounded" }) {
            const std::string file = std::string("/fonts/") + name;
            embr::test::writeEnciphered(
                file + ".ezx", std::string("Font\n  name: ") + name + "\n  texture: missing-sheet\n  glyph-size: 8 11\n  height: 11\n");
            g_fonts.importFont(file);
        }
    }
    ~ClientLooksScope()
    {
        g_fonts.clearFonts();
        g_textures.terminate();
    }
    ClientLooksScope(const ClientLooksScope&) = delete;
    ClientLooksScope& operator=(const ClientLooksScope&) = delete;
};

} // namespace embr::bench
