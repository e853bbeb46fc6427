#include "client/Client.h"

#include "client/CreatureManager.h"
#include "client/Map.h"
#include "client/Minimap.h"
#include "client/ShaderManager.h"
#include "client/SpriteManager.h"
#include "client/ThingTypeManager.h"

// The shaders first: the thing types draw through them. Shut-down in the reverse order, the
// sprites unloaded between the thing types and the shaders; the map lets go of its things and
// minimaps before the thing types they draw with.
void Client::init()
{
    g_shaders.init();
    g_things.init();
    g_map.resetAwareRange();
    g_map.setShowAnimations(true);
}

void Client::terminate()
{
    g_map.clean();
    g_creatures.terminate();
    g_map.setBaseMinimap(nullptr);
    g_map.clearMinimaps();
    g_minimap.clean();
    g_things.terminate();
    g_sprites.unload();
    g_shaders.terminate();
}
