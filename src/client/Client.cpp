#include "client/Client.h"

#include "client/things/ShaderManager.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/map/CreatureManager.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/session/Game.h"

namespace {
Client::ScriptApiRegistration s_scriptApiRegistration = nullptr;
}

void Client::setScriptApiRegistration(ScriptApiRegistration registration) { s_scriptApiRegistration = registration; }

// The scripts see the singletons before anything else runs; the session starts from its reset
// state; the shaders come before the thing types, which draw through them.
void Client::init()
{
    if (s_scriptApiRegistration)
        s_scriptApiRegistration();
    g_map.resetAwareRange();
    g_map.setShowAnimations(true);
    g_game.resetGameState();
    g_shaders.init();
    g_things.init();
}

// The creatures and the session go first, while the map and the thing types they hold still
// exist. The reset closes the open containers (their onClose runs) but raises no onGameEnd, and
// the protocol is let go without a disconnect: the network is already down. The map lets go of
// its things and minimaps before the thing types they draw with; the sprites are unloaded
// between the thing types and the shaders.
void Client::terminate()
{
    g_creatures.terminate();
    g_game.resetGameState();
    g_game.dropProtocol();
    g_map.clean();
    g_map.setBaseMinimap(nullptr);
    g_map.clearMinimaps();
    g_minimap.clean();
    g_things.terminate();
    g_sprites.unload();
    g_shaders.terminate();
}
