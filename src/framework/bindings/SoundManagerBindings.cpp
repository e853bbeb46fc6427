/*
 * Lets Lua scripts preload and play sounds, fetch channels and switch audio on or off through the
 * g_sounds table, which forwards to the one global SoundManager.
 */
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSource.h"
#include "framework/bindings/BindingAreas.h"

// play and getChannel hand objects to the script, and this is why the source and channel headers
// are included although no line here names those classes.
void registerSoundManagerBindings()
{
    // Both of these can give nil, so a script must test the result before calling a method on it.
    g_lua.declareSingleton("g_sounds");
    // g_sounds.preload(file)
    g_lua.exposeSingletonMethod("g_sounds", "preload", &SoundManager::preload, &g_sounds);
    // g_sounds.play(file, fadeTime, gain) -> SoundSource or nil
    g_lua.exposeSingletonMethod("g_sounds", "play", &SoundManager::play, &g_sounds);
    // g_sounds.getChannel(channel) -> SoundChannel or nil
    g_lua.exposeSingletonMethod("g_sounds", "getChannel", &SoundManager::getChannel, &g_sounds);
    // g_sounds.stopAll()
    g_lua.exposeSingletonMethod("g_sounds", "stopAll", &SoundManager::stopAll, &g_sounds);
    // g_sounds.enableAudio()
    g_lua.exposeSingletonMethod("g_sounds", "enableAudio", &SoundManager::enableAudio, &g_sounds);
    // g_sounds.disableAudio()
    g_lua.exposeSingletonMethod("g_sounds", "disableAudio", &SoundManager::disableAudio, &g_sounds);
    // g_sounds.setAudioEnabled(on)
    g_lua.exposeSingletonMethod("g_sounds", "setAudioEnabled", &SoundManager::setAudioEnabled, &g_sounds);
    // g_sounds.isAudioEnabled() -> bool
    g_lua.exposeSingletonMethod("g_sounds", "isAudioEnabled", &SoundManager::isAudioEnabled, &g_sounds);
}
