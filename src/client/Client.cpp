#include "client/Client.h"

#include "client/ShaderManager.h"
#include "client/SpriteManager.h"
#include "client/ThingTypeManager.h"

// The shaders first: the thing types draw through them. Shut-down in the reverse order, the
// sprites unloaded between the thing types and the shaders.
void Client::init()
{
    g_shaders.init();
    g_things.init();
}

void Client::terminate()
{
    g_things.terminate();
    g_sprites.unload();
    g_shaders.terminate();
}
