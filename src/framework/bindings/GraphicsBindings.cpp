/*
 * Gives Lua scripts the drawing side of the client as global tables: g_graphics and g_textures
 * from one function, g_fonts and g_particles from the other. A table is first declared by name and
 * then filled, each entry pairing a script name with a member pointer and the address of the one
 * global object it runs on. Scripts therefore call with a dot and pass no object. Nothing is
 * computed here: the binder carries the arguments to the C++ method and its result back.
 */
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ParticleEffectType.h"
#include "framework/graphics/ParticleManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/bindings/BindingAreas.h"

// The C++ signature is the script's signature, so a parameter changed in Graphics or
// TextureManager changes what scripts have to pass. Adding an overload to a bound method makes the
// plain &Class::name ambiguous, and the binding then needs a cast to pick one. Default arguments
// are no part of a member pointer's type, so the binder cannot see them.
void registerGraphicsBindings()
{
    // The table's name is repeated as a string in each binding below, and the compiler does not
    // check that the copies agree. A script can change shouldUseShaders through its setter, while
    // canUseShaders and canCacheBackbuffer are bound for reading only. setViewportRect takes four
    // separate numbers, although getViewportSize hands back a single size.
    g_lua.declareSingleton("g_graphics");
    // g_graphics.isPainterEngineAvailable(engine) -> bool
    g_lua.exposeSingletonMethod("g_graphics", "isPainterEngineAvailable", &Graphics::isPainterEngineAvailable, &g_graphics);
    // g_graphics.selectPainterEngine(engine) -> bool
    g_lua.exposeSingletonMethod("g_graphics", "selectPainterEngine", &Graphics::selectPainterEngine, &g_graphics);
    // g_graphics.canCacheBackbuffer() -> bool
    g_lua.exposeSingletonMethod("g_graphics", "canCacheBackbuffer", &Graphics::canCacheBackbuffer, &g_graphics);
    // g_graphics.canUseShaders() -> bool
    g_lua.exposeSingletonMethod("g_graphics", "canUseShaders", &Graphics::canUseShaders, &g_graphics);
    // g_graphics.shouldUseShaders() -> bool
    g_lua.exposeSingletonMethod("g_graphics", "shouldUseShaders", &Graphics::shouldUseShaders, &g_graphics);
    // g_graphics.setShouldUseShaders(on)
    g_lua.exposeSingletonMethod("g_graphics", "setShouldUseShaders", &Graphics::setShouldUseShaders, &g_graphics);
    // g_graphics.getPainterEngine() -> engine
    g_lua.exposeSingletonMethod("g_graphics", "getPainterEngine", &Graphics::getPainterEngine, &g_graphics);
    // g_graphics.getViewportSize() -> size
    g_lua.exposeSingletonMethod("g_graphics", "getViewportSize", &Graphics::getViewportSize, &g_graphics);
    // g_graphics.getVendor() -> text
    g_lua.exposeSingletonMethod("g_graphics", "getVendor", &Graphics::getVendor, &g_graphics);
    // g_graphics.getRenderer() -> text
    g_lua.exposeSingletonMethod("g_graphics", "getRenderer", &Graphics::getRenderer, &g_graphics);
    // g_graphics.getVersion() -> text
    g_lua.exposeSingletonMethod("g_graphics", "getVersion", &Graphics::getVersion, &g_graphics);
    // g_graphics.setViewportRect(x, y, width, height)
    g_lua.exposeSingletonMethod("g_graphics", "setViewportRect", &Graphics::setViewportRect, &g_graphics);
    // g_graphics.setFloorShadowing(on)
    g_lua.exposeSingletonMethod("g_graphics", "setFloorShadowing", &Graphics::setFloorShadowing, &g_graphics);
    // g_graphics.setEffectsOpacity(opacity)
    g_lua.exposeSingletonMethod("g_graphics", "setEffectsOpacity", &Graphics::setEffectsOpacity, &g_graphics);
    // g_graphics.setAdvancedShaders(on)
    g_lua.exposeSingletonMethod("g_graphics", "setAdvancedShaders", &Graphics::setAdvancedShaders, &g_graphics);
    // g_graphics.setStandardColorMinimap(on)
    g_lua.exposeSingletonMethod("g_graphics", "setStandardColorMinimap", &Graphics::setStandardColorMinimap, &g_graphics);
    // g_graphics.setBilinearFiltering(on)
    g_lua.exposeSingletonMethod("g_graphics", "setBilinearFiltering", &Graphics::setBilinearFiltering, &g_graphics);

    // As the cache alone holds a preloaded texture, clearCache undoes preload for one that nothing
    // else has taken since.
    g_lua.declareSingleton("g_textures");
    // g_textures.preload(file): loaded into the cache, which alone keeps it
    g_lua.exposeSingletonMethod("g_textures", "preload", &TextureManager::preload, &g_textures);
    // g_textures.clearCache()
    g_lua.exposeSingletonMethod("g_textures", "clearCache", &TextureManager::clearCache, &g_textures);
    // g_textures.liveReload()
    g_lua.exposeSingletonMethod("g_textures", "liveReload", &TextureManager::liveReload, &g_textures);
}

// Fonts are imported by file but used by name: fontExists, setDefaultFont, getGlyphSizes, wrapText
// and getTextWidth all take the name as their first argument.
void registerFontAndParticleBindings()
{
    // The import calls report failure through their bool, so a script that ignores it learns of a
    // missing font only when it uses the name.
    g_lua.declareSingleton("g_fonts");
    // g_fonts.clearFonts()
    g_lua.exposeSingletonMethod("g_fonts", "clearFonts", &FontManager::clearFonts, &g_fonts);
    // g_fonts.importFont(file) -> bool
    g_lua.exposeSingletonMethod("g_fonts", "importFont", &FontManager::importFont, &g_fonts);
    // g_fonts.importTTFFont(file) -> bool
    g_lua.exposeSingletonMethod("g_fonts", "importTTFFont", &FontManager::importTTFFont, &g_fonts);
    // g_fonts.fontExists(name) -> bool
    g_lua.exposeSingletonMethod("g_fonts", "fontExists", &FontManager::fontExists, &g_fonts);
    // g_fonts.setDefaultFont(name)
    g_lua.exposeSingletonMethod("g_fonts", "setDefaultFont", &FontManager::setDefaultFont, &g_fonts);
    // g_fonts.getDefaultFontName() -> name
    g_lua.exposeSingletonMethod("g_fonts", "getDefaultFontName", &FontManager::getDefaultFontName, &g_fonts);
    // g_fonts.getGlyphSizes(name) -> {size, ...}
    g_lua.exposeSingletonMethod("g_fonts", "getGlyphSizes", &FontManager::getGlyphSizes, &g_fonts);
    // g_fonts.wrapText(name, text, maxWidth) -> text
    g_lua.exposeSingletonMethod("g_fonts", "wrapText", &FontManager::wrapText, &g_fonts);
    // g_fonts.getTextWidth(name, text) -> width
    g_lua.exposeSingletonMethod("g_fonts", "getTextWidth", &FontManager::getTextWidth, &g_fonts);

    // The effect types come back as a Lua table keyed by name, so a script can look one up
    // directly, but walking it with pairs gives no fixed order.
    g_lua.declareSingleton("g_particles");
    // g_particles.importParticle(file) -> bool
    g_lua.exposeSingletonMethod("g_particles", "importParticle", &ParticleManager::importParticle, &g_particles);
    // g_particles.getEffectsTypes() -> {name = ParticleEffectType, ...}
    g_lua.exposeSingletonMethod("g_particles", "getEffectsTypes", &ParticleManager::getEffectsTypes, &g_particles);
}
