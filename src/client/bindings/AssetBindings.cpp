#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/PainterShaderProgram.h"

#include "client/things/ShaderManager.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/bindings/ClientBindingAreas.h"

void registerThingsTable()
{
    g_lua.declareSingleton("g_things");
    // g_things.loadDat(file) -> bool, g_things.loadKsb(file), g_things.loadXml(file), g_things.loadKsml(file) -> bool
    g_lua.exposeSingletonMethod("g_things", "loadDat", &ThingTypeManager::loadDat, &g_things);
    g_lua.exposeSingletonMethod("g_things", "loadKsb", &ThingTypeManager::loadKsb, &g_things);
    g_lua.exposeSingletonMethod("g_things", "loadXml", &ThingTypeManager::loadXml, &g_things);
    g_lua.exposeSingletonMethod("g_things", "loadKsml", &ThingTypeManager::loadKsml, &g_things);
    // g_things.isDatLoaded() -> bool; g_things.isKsbLoaded() -> bool
    g_lua.exposeSingletonMethod("g_things", "isDatLoaded", &ThingTypeManager::isDatLoaded, &g_things);
    g_lua.exposeSingletonMethod("g_things", "isKsbLoaded", &ThingTypeManager::isKsbLoaded, &g_things);
    // g_things.getDatSignature() -> signature; g_things.getContentRevision() -> its low 16 bits
    g_lua.exposeSingletonMethod("g_things", "getDatSignature", &ThingTypeManager::getDatSignature, &g_things);
    g_lua.exposeSingletonMethod("g_things", "getContentRevision", &ThingTypeManager::getContentRevision, &g_things);
    // g_things.getThingType(clientId, category) -> ThingType, the null type for none
    g_lua.exposeSingletonMethod("g_things", "getThingType", &ThingTypeManager::getThingType, &g_things);
    // g_things.getItemType(serverId) -> ItemType, the null type for none
    g_lua.exposeSingletonMethod("g_things", "getItemType", &ThingTypeManager::getItemType, &g_things);
    // g_things.getThingTypes(category) -> {ThingType, ...} from id 0; a category above 3 raises an error
    g_lua.exposeSingletonMethod("g_things", "getThingTypes", &ThingTypeManager::getThingTypes, &g_things);
    // g_things.findItemTypeByClientId(clientId), g_things.findItemTypeByName(name) -> ItemType, the null type for none
    g_lua.exposeSingletonMethod("g_things", "findItemTypeByClientId", &ThingTypeManager::findItemTypeByClientId, &g_things);
    g_lua.exposeSingletonMethod("g_things", "findItemTypeByName", &ThingTypeManager::findItemTypeByName, &g_things);
    // g_things.findItemTypesByName(name), findItemTypesByString(text), findItemTypeByCategory(category) -> {ItemType, ...}
    g_lua.exposeSingletonMethod("g_things", "findItemTypesByName", &ThingTypeManager::findItemTypesByName, &g_things);
    g_lua.exposeSingletonMethod("g_things", "findItemTypesByString", &ThingTypeManager::findItemTypesByString, &g_things);
    g_lua.exposeSingletonMethod("g_things", "findItemTypeByCategory", &ThingTypeManager::findItemTypeByCategory, &g_things);
    // g_things.findThingTypeByAttr(attr, category) -> {ThingType, ...}, empty for a category above 3
    g_lua.exposeSingletonMethod("g_things", "findThingTypeByAttr", &ThingTypeManager::findThingTypeByAttr, &g_things);
}

void registerSpritesTable()
{
    g_lua.declareSingleton("g_sprites");
    // g_sprites.loadSpr(file) -> bool; g_sprites.unload()
    g_lua.exposeSingletonMethod("g_sprites", "loadSpr", &SpriteManager::loadSpr, &g_sprites);
    g_lua.exposeSingletonMethod("g_sprites", "unload", &SpriteManager::unload, &g_sprites);
    // g_sprites.isLoaded() -> bool, which unload leaves as it is
    g_lua.exposeSingletonMethod("g_sprites", "isLoaded", &SpriteManager::isLoaded, &g_sprites);
    // g_sprites.getSprSignature() -> signature; g_sprites.getSpritesCount() -> count
    g_lua.exposeSingletonMethod("g_sprites", "getSprSignature", &SpriteManager::getSprSignature, &g_sprites);
    g_lua.exposeSingletonMethod("g_sprites", "getSpritesCount", &SpriteManager::getSpritesCount, &g_sprites);
}

void registerShadersTable()
{
    g_lua.declareSingleton("g_shaders");
    // g_shaders.createShader(name) -> an empty PainterShaderProgram under the name, or nil without shaders
    g_lua.exposeSingletonMethod("g_shaders", "createShader", &ShaderManager::createShader, &g_shaders);
    // g_shaders.createFragmentShader(name, file), createFragmentShaderFromCode(name, code) -> PainterShaderProgram or nil
    g_lua.exposeSingletonMethod("g_shaders", "createFragmentShader", &ShaderManager::createFragmentShader, &g_shaders);
    g_lua.exposeSingletonMethod("g_shaders", "createFragmentShaderFromCode", &ShaderManager::createFragmentShaderFromCode, &g_shaders);
    // g_shaders.createItemShader(name, file), createMapShader(name, file) -> PainterShaderProgram or nil
    g_lua.exposeSingletonMethod("g_shaders", "createItemShader", &ShaderManager::createItemShader, &g_shaders);
    g_lua.exposeSingletonMethod("g_shaders", "createMapShader", &ShaderManager::createMapShader, &g_shaders);
    // g_shaders.getDefaultItemShader(), getDefaultMapShader() -> PainterShaderProgram or nil
    g_lua.exposeSingletonMethod("g_shaders", "getDefaultItemShader", &ShaderManager::getDefaultItemShader, &g_shaders);
    g_lua.exposeSingletonMethod("g_shaders", "getDefaultMapShader", &ShaderManager::getDefaultMapShader, &g_shaders);
    // g_shaders.getShader(name) -> PainterShaderProgram or nil
    g_lua.exposeSingletonMethod("g_shaders", "getShader", &ShaderManager::getShader, &g_shaders);
}
