/*
 * Declares the script classes for settings, modules, events, shaders, particles, networking and
 * sound, and attaches their functions. The three public functions are steps of
 * registerFrameworkBindings, which runs them in a fixed order before any script. Inside them a
 * class is declared together with its script base, and then its functions follow: statics are
 * called on the class, methods on an object. The UI classes are registered in functions of other
 * files, called from here at the right point. Objects of a class without a create reach scripts as
 * results of other calls.
 */
#include "framework/core/Config.h"
#include "framework/core/Event.h"
#include "framework/core/Module.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ParticleEffectType.h"
#include "framework/graphics/ShaderProgram.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/Protocol.h"
#include "framework/net/ProtocolHttp.h"
#include "framework/net/Server.h"
#include "framework/sound/CombinedSoundSource.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundSource.h"
#include "framework/sound/StreamSoundSource.h"
#include "framework/bindings/ClassBindings.h"

#include <cstdint>

namespace {

// Connection.getIp hands scripts the address number as iptostring reads it: signed 32 bits.
int32_t connectionIp(Connection& connection) { return static_cast<int32_t>(connection.getIp()); }

// Called from registerUIAndNetworkClasses alone, hence its place in the unnamed namespace. The six
// classes all name LuaObject as their base and not one another, so no block here has to come
// before another. Within a block, exposeClass stays first.
void registerNetworkClasses()
{
    // The lambda for create fixes the parameter to a uint16_t, whose largest value is 65535. As
    // create can give nil, for example when the port is taken, a script tests the result before it
    // calls acceptNext.
    g_lua.exposeClass<Server, LuaObject>();
    // Server.create(port) -> Server listening on 127.0.0.1, or nil with the reason logged
    g_lua.exposeClassStatic<Server>("create", [](uint16_t port) { return Server::create(port); });
    g_lua.exposeClassMethod<Server>("close", &Server::close);
    g_lua.exposeClassMethod<Server>("isOpen", &Server::isOpen);
    g_lua.exposeClassMethod<Server>("acceptNext", &Server::acceptNext);

    // No create is bound, so scripts receive a Connection from calls such as
    // protocol:getConnection. The method body is a free function here, because the number needs a
    // cast on its way out: the 32 bits stay the same, but an address number from 2147483648 up
    // turns negative. 4294967294, for instance, arrives as -2.
    g_lua.exposeClass<Connection, LuaObject>();
    // connection:getIp() -> address number
    luabinder::exposeMethodBody<Connection>("getIp", &connectionIp);

    // A protocol may have no connection, so the result of getConnection needs a test for nil
    // before getIp is called on it.
    g_lua.exposeClass<Protocol, LuaObject>();
    g_lua.exposeClassStatic<Protocol>("create", &Protocol::create);
    // protocol:connect(host, port)
    g_lua.exposeClassMethod<Protocol>("connect", &Protocol::connect);
    g_lua.exposeClassMethod<Protocol>("disconnect", &Protocol::disconnect);
    g_lua.exposeClassMethod<Protocol>("isConnected", &Protocol::isConnected);
    g_lua.exposeClassMethod<Protocol>("isConnecting", &Protocol::isConnecting);
    // protocol:getConnection() -> Connection or nil; protocol:setConnection(connection or nil)
    g_lua.exposeClassMethod<Protocol>("getConnection", &Protocol::getConnection);
    g_lua.exposeClassMethod<Protocol>("setConnection", &Protocol::setConnection);
    // protocol:send(outputMessage), protocol:recv(): the protocol's own overrides
    g_lua.exposeClassMethod<Protocol>("send", &Protocol::send);
    g_lua.exposeClassMethod<Protocol>("recv", &Protocol::recv);
    // protocol:setXteaKey(a, b, c, d); protocol:getXteaKey() -> {a, b, c, d}
    g_lua.exposeClassMethod<Protocol>("setXteaKey", &Protocol::setXteaKey);
    // The setter takes four separate numbers but the getter returns one table, so a key read from
    // one protocol must be unpacked before it is passed to another. XTEA uses a key of 128 bits,
    // which makes each of the four numbers a 32-bit word.
    g_lua.exposeClassMethod<Protocol>("getXteaKey", &Protocol::getXteaKey);
    g_lua.exposeClassMethod<Protocol>("generateXteaKey", &Protocol::generateXteaKey);
    g_lua.exposeClassMethod<Protocol>("enableXteaEncryption", &Protocol::enableXteaEncryption);
    g_lua.exposeClassMethod<Protocol>("enableChecksum", &Protocol::enableChecksum);

    // A class of its own beside Protocol, not derived from it: the functions of Protocol, such as
    // setXteaKey or send with an output message, are not inherited here.
    g_lua.exposeClass<ProtocolHttp, LuaObject>();
    g_lua.exposeClassStatic<ProtocolHttp>("create", &ProtocolHttp::create);
    // http:connect(host, port), http:send(data); what comes back goes to the "onRecv" field
    g_lua.exposeClassMethod<ProtocolHttp>("connect", &ProtocolHttp::connect);
    g_lua.exposeClassMethod<ProtocolHttp>("disconnect", &ProtocolHttp::disconnect);
    g_lua.exposeClassMethod<ProtocolHttp>("send", &ProtocolHttp::send);
    g_lua.exposeClassMethod<ProtocolHttp>("recv", &ProtocolHttp::recv);

    // Reading follows the order in which the message was written. A reader of the wrong width
    // shifts everything after it, because the message is read by position and not by field name.
    g_lua.exposeClass<InputMessage, LuaObject>();
    g_lua.exposeClassStatic<InputMessage>("create", &InputMessage::create);
    // msg:setBuffer(bytes); msg:getBuffer() -> bytes from the header on
    g_lua.exposeClassMethod<InputMessage>("setBuffer", &InputMessage::setBuffer);
    g_lua.exposeClassMethod<InputMessage>("getBuffer", &InputMessage::getBuffer);
    g_lua.exposeClassMethod<InputMessage>("setReadPos", &InputMessage::setReadPos);
    g_lua.exposeClassMethod<InputMessage>("skipBytes", &InputMessage::skipBytes);
    // Readers: each advances past what it read; the signed ones read as their unsigned twins.
    g_lua.exposeClassMethod<InputMessage>("getU8", &InputMessage::getU8);
    // A second script name for the same C++ method: getByte and getU8 both read one byte, and a
    // change to InputMessage::getU8 reaches both.
    g_lua.exposeClassMethod<InputMessage>("getByte", &InputMessage::getU8);
    // Two bytes are read, so a position of 10 moves to 12, while peekU16 below returns the same
    // value and leaves it at 10.
    g_lua.exposeClassMethod<InputMessage>("getU16", &InputMessage::getU16);
    g_lua.exposeClassMethod<InputMessage>("getU32", &InputMessage::getU32);
    g_lua.exposeClassMethod<InputMessage>("getU64", &InputMessage::getU64);
    g_lua.exposeClassMethod<InputMessage>("getI8", &InputMessage::getI8);
    g_lua.exposeClassMethod<InputMessage>("getI16", &InputMessage::getI16);
    g_lua.exposeClassMethod<InputMessage>("getI32", &InputMessage::getI32);
    g_lua.exposeClassMethod<InputMessage>("getI64", &InputMessage::getI64);
    // This reader and getString have no peek counterpart in the list below, so a script cannot
    // look at such a field without moving on.
    g_lua.exposeClassMethod<InputMessage>("getDouble", &InputMessage::getDouble);
    g_lua.exposeClassMethod<InputMessage>("getString", &InputMessage::getString);
    // Peeks: the same values, the read position left where it was.
    g_lua.exposeClassMethod<InputMessage>("peekU8", &InputMessage::peekU8);
    g_lua.exposeClassMethod<InputMessage>("peekU16", &InputMessage::peekU16);
    g_lua.exposeClassMethod<InputMessage>("peekU32", &InputMessage::peekU32);
    g_lua.exposeClassMethod<InputMessage>("peekU64", &InputMessage::peekU64);
    g_lua.exposeClassMethod<InputMessage>("peekI8", &InputMessage::peekI8);
    g_lua.exposeClassMethod<InputMessage>("peekI16", &InputMessage::peekI16);
    g_lua.exposeClassMethod<InputMessage>("peekI32", &InputMessage::peekI32);
    g_lua.exposeClassMethod<InputMessage>("peekI64", &InputMessage::peekI64);
    // msg:decryptRsa(size) -> bool
    g_lua.exposeClassMethod<InputMessage>("decryptRsa", &InputMessage::decryptRsa);
    g_lua.exposeClassMethod<InputMessage>("getReadSize", &InputMessage::getReadSize);
    g_lua.exposeClassMethod<InputMessage>("getUnreadSize", &InputMessage::getUnreadSize);
    g_lua.exposeClassMethod<InputMessage>("getMessageSize", &InputMessage::getMessageSize);
    g_lua.exposeClassMethod<InputMessage>("eof", &InputMessage::eof);

    // The adders here are unsigned, plus one for strings; unlike InputMessage there is no signed
    // or double variant. A script that sends a negative number has to give its two's complement
    // pattern, for example 255 for -1 in one byte.
    g_lua.exposeClass<OutputMessage, LuaObject>();
    g_lua.exposeClassStatic<OutputMessage>("create", &OutputMessage::create);
    g_lua.exposeClassMethod<OutputMessage>("getBuffer", &OutputMessage::getBuffer);
    g_lua.exposeClassMethod<OutputMessage>("reset", &OutputMessage::reset);
    g_lua.exposeClassMethod<OutputMessage>("addU8", &OutputMessage::addU8);
    g_lua.exposeClassMethod<OutputMessage>("addU16", &OutputMessage::addU16);
    g_lua.exposeClassMethod<OutputMessage>("addU32", &OutputMessage::addU32);
    g_lua.exposeClassMethod<OutputMessage>("addU64", &OutputMessage::addU64);
    // The counterpart of getString. Sender and reader must agree on the sequence: addU16 followed
    // by addString is read with getU16 followed by getString.
    g_lua.exposeClassMethod<OutputMessage>("addString", &OutputMessage::addString);
    // msg:addPaddingBytes(count, byte)
    g_lua.exposeClassMethod<OutputMessage>("addPaddingBytes", &OutputMessage::addPaddingBytes);
    // RSA works on blocks of the key's length, which g_crypt.rsaGetSize gives in bytes. Padding
    // bytes can fill a block: a key of 1024 bits has 128 bytes, so 100 written bytes leave room
    // for 28 more.
    g_lua.exposeClassMethod<OutputMessage>("encryptRsa", &OutputMessage::encryptRsa);
    g_lua.exposeClassMethod<OutputMessage>("getMessageSize", &OutputMessage::getMessageSize);
    g_lua.exposeClassMethod<OutputMessage>("setMessageSize", &OutputMessage::setMessageSize);
    g_lua.exposeClassMethod<OutputMessage>("getWritePos", &OutputMessage::getWritePos);
    g_lua.exposeClassMethod<OutputMessage>("setWritePos", &OutputMessage::setWritePos);
}

} // namespace

// Runs directly after registerCoreBindings, whose functions hand out these objects. The gap
// between the two does no harm, since no script runs until the whole registration has ended. Only
// one order inside matters: Event has to come before ScheduledEvent.
void registerCoreClasses()
{
    // There is no create here: a script gets a Config from g_configs, for instance with load or
    // create, and has to allow for nil.
    g_lua.exposeClass<Config, LuaObject>();
    // config:save() -> bool
    g_lua.exposeClassMethod<Config>("save", &Config::save);
    // config:setValue(key, value), config:setList(key, {values})
    g_lua.exposeClassMethod<Config>("setValue", &Config::setValue);
    g_lua.exposeClassMethod<Config>("setList", &Config::setList);
    g_lua.exposeClassMethod<Config>("getValue", &Config::getValue);
    g_lua.exposeClassMethod<Config>("getList", &Config::getList);
    g_lua.exposeClassMethod<Config>("exists", &Config::exists);
    g_lua.exposeClassMethod<Config>("remove", &Config::remove);
    // config:setNode(key, node), config:getNode(key) -> node, config:mergeNode(key, node)
    g_lua.exposeClassMethod<Config>("setNode", &Config::setNode);
    g_lua.exposeClassMethod<Config>("getNode", &Config::getNode);
    g_lua.exposeClassMethod<Config>("mergeNode", &Config::mergeNode);
    g_lua.exposeClassMethod<Config>("getFileName", &Config::getFileName);

    // Modules come from g_modules and cannot be created through this class. A script that keeps
    // one can ask isLoaded for its present state, rather than remember the result of an earlier
    // load.
    g_lua.exposeClass<Module, LuaObject>();
    g_lua.exposeClassMethod<Module>("load", &Module::load);
    g_lua.exposeClassMethod<Module>("unload", &Module::unload);
    g_lua.exposeClassMethod<Module>("reload", &Module::reload);
    g_lua.exposeClassMethod<Module>("canReload", &Module::canReload);
    g_lua.exposeClassMethod<Module>("canUnload", &Module::canUnload);
    g_lua.exposeClassMethod<Module>("isLoaded", &Module::isLoaded);
    // Scripts have always asked for it by this spelling; there is no other name for the flag.
    g_lua.exposeClassMethod<Module>("isReloadble", &Module::isReloadable);
    g_lua.exposeClassMethod<Module>("isSandboxed", &Module::isSandboxed);
    g_lua.exposeClassMethod<Module>("getDescription", &Module::getDescription);
    g_lua.exposeClassMethod<Module>("getName", &Module::getName);
    g_lua.exposeClassMethod<Module>("getAuthor", &Module::getAuthor);
    g_lua.exposeClassMethod<Module>("getWebsite", &Module::getWebsite);
    g_lua.exposeClassMethod<Module>("getVersion", &Module::getVersion);
    // module:getSandbox() -> the module's environment table (works on the stack itself)
    g_lua.exposeClassMethod<Module>("getSandbox", &Module::getSandbox);
    g_lua.exposeClassMethod<Module>("isAutoLoad", &Module::isAutoLoad);
    g_lua.exposeClassMethod<Module>("getAutoLoadPriority", &Module::getAutoLoadPriority);

    // Returned by g_dispatcher.addEvent. A pointer to a virtual member still picks the override of
    // the object it is called on, so a function bound here once also serves derived events.
    g_lua.exposeClass<Event, LuaObject>();
    g_lua.exposeClassMethod<Event>("cancel", &Event::cancel);
    // event:execute(): a scheduled event runs its own execution
    g_lua.exposeClassMethod<Event>("execute", &Event::execute);
    g_lua.exposeClassMethod<Event>("isCanceled", &Event::isCanceled);
    g_lua.exposeClassMethod<Event>("isExecuted", &Event::isExecuted);

    // Naming Event as the base gives scheduled events cancel, execute, isCanceled and isExecuted
    // without binding them again. For that the base must already be registered. Both scheduleEvent
    // and cycleEvent return this class.
    g_lua.exposeClass<ScheduledEvent, Event>();
    g_lua.exposeClassMethod<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    // event:ticks() -> the clock milliseconds it is due at; remainingTicks() -> what is left
    g_lua.exposeClassMethod<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    // An event due at 5000 has 800 milliseconds left when the clock shows 4200.
    g_lua.exposeClassMethod<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    g_lua.exposeClassMethod<ScheduledEvent>("delay", &ScheduledEvent::delay);
    g_lua.exposeClassMethod<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    g_lua.exposeClassMethod<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}

// The classes of the UI, shaders, particles and network in one sequence. Three of the UI steps
// come first, while UIParticles follows ParticleEffectType.
void registerUIAndNetworkClasses()
{
    // First of the UI steps, because a widget class can only name UIWidget as its base once that
    // is registered.
    registerUIWidgetClass();
    registerUILayoutClasses();
    registerUITextEditClass();

    g_lua.exposeClass<ShaderProgram, LuaObject>();
    // Declared on LuaObject, not on ShaderProgram: ShaderProgram carries no function, so scripts
    // reach the same methods, and the class chain they read stays the one they always saw.
    g_lua.exposeClass<PainterShaderProgram, LuaObject>();
    // shader:addMultiTexture(file)
    g_lua.exposeClassMethod<PainterShaderProgram>("addMultiTexture", &PainterShaderProgram::addMultiTexture);

    g_lua.exposeClass<ParticleEffectType, LuaObject>();
    // ParticleEffectType.create() -> an empty effect type, no name, no description
    g_lua.exposeClassStatic<ParticleEffectType>("create", [] { return ParticleEffectTypePtr(new ParticleEffectType); });
    // Only these two getters are bound and no setter, so the functions here offer no way to fill
    // in a type made by create.
    g_lua.exposeClassMethod<ParticleEffectType>("getName", &ParticleEffectType::getName);
    g_lua.exposeClassMethod<ParticleEffectType>("getDescription", &ParticleEffectType::getDescription);

    registerUIParticlesClass();
    registerNetworkClasses();
}

// The last step of the whole registration, after the one that fills g_sounds.
void registerSoundClasses()
{
    // Sources come back from channel:play and g_sounds.play with nothing but the LuaObject
    // functions: scripts steer them through their channel.
    g_lua.exposeClass<SoundSource, LuaObject>();
    // SoundSource has to be declared above, as both kinds name it as their base.
    g_lua.exposeClass<CombinedSoundSource, SoundSource>();
    g_lua.exposeClass<StreamSoundSource, SoundSource>();

    // Without a create, channels come from g_sounds.getChannel.
    g_lua.exposeClass<SoundChannel, LuaObject>();
    // channel:play(file, fadeTime, gain) -> SoundSource; channel:enqueue(file, fadeTime, gain)
    g_lua.exposeClassMethod<SoundChannel>("play", &SoundChannel::play);
    // channel:stop(fadeTime)
    g_lua.exposeClassMethod<SoundChannel>("stop", &SoundChannel::stop);
    g_lua.exposeClassMethod<SoundChannel>("enqueue", &SoundChannel::enqueue);
    g_lua.exposeClassMethod<SoundChannel>("enable", &SoundChannel::enable);
    g_lua.exposeClassMethod<SoundChannel>("disable", &SoundChannel::disable);
    g_lua.exposeClassMethod<SoundChannel>("setGain", &SoundChannel::setGain);
    g_lua.exposeClassMethod<SoundChannel>("getGain", &SoundChannel::getGain);
    g_lua.exposeClassMethod<SoundChannel>("setEnabled", &SoundChannel::setEnabled);
    g_lua.exposeClassMethod<SoundChannel>("isEnabled", &SoundChannel::isEnabled);
    // channel:getId() -> the id g_sounds.getChannel was given
    g_lua.exposeClassMethod<SoundChannel>("getId", &SoundChannel::getId);
}
