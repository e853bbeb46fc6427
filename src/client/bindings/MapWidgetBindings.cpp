#include "framework/luaengine/luabinder/luabinder.h"

#include "client/MapView.h"
#include "client/UIMap.h"
#include "client/UIMapAnchorLayout.h"
#include "client/UIMinimap.h"
#include "client/UIProgressRect.h"
#include "client/bindings/ClientBindingAreas.h"

void registerMapWidgetClasses()
{
    g_lua.exposeClass<UIMap, UIWidget>();
    g_lua.exposeClass<UIMinimap, UIWidget>();
    g_lua.exposeClass<UIProgressRect, UIWidget>();
    g_lua.exposeClass<UIMapAnchorLayout, UIAnchorLayout>();
    g_lua.exposeClass<MapView, LuaObject>();
}
