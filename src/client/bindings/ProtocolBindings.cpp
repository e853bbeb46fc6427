#include "framework/stdext/exception.h"
#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ProtocolLogin.h"
#include "client/bindings/ClientBindingAreas.h"

#include <cstdint>
#include <string>

namespace {

// The readers and writers take the message first. A nil message, or an object of another class,
// arrives as null; the protocol would read through it, so the call fails as a Lua error instead.
template <auto member> struct WithMessage;
template <class R, class Message, class... A, R (ProtocolGame::*member)(const stdext::shared_object_ptr<Message>&, A...)>
struct WithMessage<member> {
    static R call(ProtocolGame& protocol, const stdext::shared_object_ptr<Message>& message, A... args)
    {
        if (!message)
            throw stdext::exception("the message passed is nil");
        return (protocol.*member)(message, args...);
    }
};

template <auto member> void exposeMessageMember(const std::string& field)
{
    luabinder::exposeMethodBody<ProtocolGame>(field, &WithMessage<member>::call);
}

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
    exposeMessageMember<&ProtocolGame::addPosition>("addPosition");
    exposeMessageMember<&ProtocolGame::addOutfit>("addOutfit");
    // Readers into the map: setMapDescription(msg, x, y, z, width, height),
    // setFloorDescription(msg, x, y, z, width, height, offset, skip) -> skip,
    // setTileDescription(msg, pos) -> skip. A failed read leaves the message where it stopped.
    exposeMessageMember<&ProtocolGame::setMapDescription>("setMapDescription");
    exposeMessageMember<&ProtocolGame::setFloorDescription>("setFloorDescription");
    exposeMessageMember<&ProtocolGame::setTileDescription>("setTileDescription");
    // Record readers: getOutfit(msg) -> outfit, getThing(msg) -> Thing, getCreature(msg, marker)
    // -> Creature, getItem(msg, id, loot) -> Item (id 0: read from the message), getPosition(msg)
    exposeMessageMember<&ProtocolGame::getOutfit>("getOutfit");
    exposeMessageMember<&ProtocolGame::getThing>("getThing");
    exposeMessageMember<&ProtocolGame::getCreature>("getCreature");
    exposeMessageMember<&ProtocolGame::getItem>("getItem");
    exposeMessageMember<&ProtocolGame::getPosition>("getPosition");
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
