#include "framework/luaengine/luabinder/luabinder.h"

#include "client/UICreature.h"
#include "client/UIEffect.h"
#include "client/UIItem.h"
#include "client/UISprite.h"
#include "client/bindings/ClientBindingAreas.h"

void registerThingWidgetClasses()
{
    g_lua.exposeClass<UIItem, UIWidget>();
    g_lua.exposeClass<UISprite, UIWidget>();
    g_lua.exposeClass<UIEffect, UIWidget>();
    g_lua.exposeClass<UICreature, UIWidget>();
}
