#include "framework/luaengine/luabinder/luabinder.h"

#include "client/ProtocolGame.h"
#include "client/ProtocolLogin.h"
#include "client/bindings/ClientBindingAreas.h"

void registerProtocolGameClass() { g_lua.exposeClass<ProtocolGame, Protocol>(); }

void registerProtocolLoginClass() { g_lua.exposeClass<ProtocolLogin, Protocol>(); }
