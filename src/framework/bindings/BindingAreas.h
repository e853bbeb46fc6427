#pragma once

// The registration of each area of the script API, called by registerFrameworkBindings in the
// order the scripts' tables are built: an owner's table before what is stored in it, a class
// after its base.

// torect, iptostring, ucwords and the other global functions
void registerGlobalFunctions();
// g_platform
void registerPlatformBindings();
// g_app: what every application answers, then what the graphical one adds
void registerApplicationBindings();
void registerGraphicalApplicationBindings();
// g_crypt, g_clock, g_configs, g_logger, g_modules, g_dispatcher, g_resources
void registerCoreBindings();
// g_window, g_mouse
void registerWindowBindings();
// g_graphics, g_textures
void registerGraphicsBindings();
// g_ui
void registerUIManagerBindings();
// g_fonts, g_particles
void registerFontAndParticleBindings();
// g_proxy
void registerProxyBindings();
// g_sounds
void registerSoundManagerBindings();
