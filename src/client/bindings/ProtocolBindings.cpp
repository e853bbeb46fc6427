#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"

#include "client/Creature.h"
#include "client/Item.h"
#include "client/ProtocolGame.h"
#include "client/ProtocolLogin.h"
#include "client/bindings/ClientBindingAreas.h"
#include "client/luavaluecasts_client.h"

#include <cstdint>
#include <string>

namespace {

// The login server takes the stay-logged-in choice as a byte.
void loginToServer(ProtocolLogin& protocol, const std::string& host, uint16_t port, const std::string& account, const std::string& password,
    const std::string& authenticatorToken, bool stayLogged)
{
    protocol.login(host, port, account, password, authenticatorToken, stayLogged ? 1 : 0);
}

void registerProtocolGameMembers()
{
    // protocol:login(account, password, host, port, character, authenticatorToken, sessionKey,
    // extra): the credentials are held only until the login packet is built
    g_lua.exposeClassMethod<ProtocolGame>("login", &ProtocolGame::login);
    // protocol:sendExtendedOpcode(opcode, buffer): logs and sends nothing until the server
    // enables extended opcodes
    g_lua.exposeClassMethod<ProtocolGame>("sendExtendedOpcode", &ProtocolGame::sendExtendedOpcode);
    // protocol:addPosition(outputMessage, pos), protocol:addOutfit(outputMessage, outfit)
    g_lua.exposeClassMethod<ProtocolGame>("addPosition", &ProtocolGame::addPosition);
    g_lua.exposeClassMethod<ProtocolGame>("addOutfit", &ProtocolGame::addOutfit);
    // Readers into the map: setMapDescription(msg, x, y, z, width, height),
    // setFloorDescription(msg, x, y, z, width, height, offset, skip) -> skip,
    // setTileDescription(msg, pos) -> skip. A failed read leaves the message where it stopped.
    g_lua.exposeClassMethod<ProtocolGame>("setMapDescription", &ProtocolGame::setMapDescription);
    g_lua.exposeClassMethod<ProtocolGame>("setFloorDescription", &ProtocolGame::setFloorDescription);
    g_lua.exposeClassMethod<ProtocolGame>("setTileDescription", &ProtocolGame::setTileDescription);
    // Record readers: getOutfit(msg) -> outfit, getThing(msg) -> Thing, getCreature(msg, marker)
    // -> Creature, getItem(msg, id, loot) -> Item (id 0: read from the message), getPosition(msg)
    g_lua.exposeClassMethod<ProtocolGame>("getOutfit", &ProtocolGame::getOutfit);
    g_lua.exposeClassMethod<ProtocolGame>("getThing", &ProtocolGame::getThing);
    g_lua.exposeClassMethod<ProtocolGame>("getCreature", &ProtocolGame::getCreature);
    g_lua.exposeClassMethod<ProtocolGame>("getItem", &ProtocolGame::getItem);
    g_lua.exposeClassMethod<ProtocolGame>("getPosition", &ProtocolGame::getPosition);
}

void registerProtocolLoginMembers()
{
    // protocol:login(host, port, account, password, authenticatorToken, stayLogged)
    luabinder::exposeMethodBody<ProtocolLogin>("login", &loginToServer);
    g_lua.exposeClassMethod<ProtocolLogin>("cancelLogin", &ProtocolLogin::cancelLogin);
    // protocol:sendLoginPacket(); protocol:onConnect() sends it once more
    g_lua.exposeClassMethod<ProtocolLogin>("sendLoginPacket", &ProtocolLogin::sendLoginPacket);
    g_lua.exposeClassMethod<ProtocolLogin>("onConnect", &ProtocolLogin::onConnect);
}

} // namespace

void registerProtocolGameClass()
{
    g_lua.exposeClass<ProtocolGame, Protocol>();
    g_lua.exposeClassStatic<ProtocolGame>("create", &ProtocolGame::create);
    registerProtocolGameMembers();
}

void registerProtocolLoginClass()
{
    g_lua.exposeClass<ProtocolLogin, Protocol>();
    g_lua.exposeClassStatic<ProtocolLogin>("create", &ProtocolLogin::create);
    registerProtocolLoginMembers();
}
