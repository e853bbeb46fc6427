#pragma once

// The bodies the generated entries run (NativeEntry.h), one per kind of binding: a free function
// or callable object, a singleton's member, a class member, a member working on the stack, and a
// method body the registrar wrote. Each has the call shape of every binding (callFromLua.h): the
// frame fitted to the parameter count, the arguments converted from the last to the first so
// that a member's object comes last, the call, the result pushed. kExactFrame: the body leaves
// its results alone in the frame; otherwise the results are the values on its top.

#include "framework/stdext/shared_object.h"
#include "framework/luaengine/luabinder/MemberCaller.h"
#include "framework/luaengine/luabinder/NativeEntry.h"
#include "framework/luaengine/luabinder/ReceiverCache.h"
#include "framework/luaengine/luabinder/callFromLua.h"
#include "framework/luaengine/luabinder/signatures.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>

namespace luabinder {

// A body with at most this many parameters leaves them in the frame below its results, which
// Lua takes from the top: the frame then stays within the slots Lua guarantees, whatever a result
// pushes on the way. A wider one empties the frame first, as every body once did.
inline constexpr std::size_t kParametersKeptInFrame = 8;

// Pushes a number or a boolean as toLua does, in a frame known to have room for it.
template <class T> int pushScalar(LuaInterface& lua, T value)
{
    lua_State* state = NativeCall::state(lua);
    if constexpr (std::is_same_v<T, bool>)
        lua_pushboolean(state, value ? 1 : 0);
    else if constexpr (std::is_floating_point_v<T>)
        lua_pushnumber(state, static_cast<double>(value));
    else if constexpr (sizeof(T) < sizeof(int) || (sizeof(T) == sizeof(int) && std::is_signed_v<T>))
        lua_pushinteger(state, static_cast<lua_Integer>(value));
    else
        // Unsigned 32-bit values stay positive; 64-bit ones are exact up to 2^53.
        lua_pushnumber(state, static_cast<double>(value));
    return 1;
}

// The call and its result; the frame holds at most kParametersKeptInFrame values and a metatable.
template <class R, class F, class Tuple> int invokeInFrame(LuaInterface& lua, const F& target, Tuple& args)
{
    if constexpr (std::is_arithmetic_v<std::decay_t<R>>)
        return pushScalar<std::decay_t<R>>(lua, std::apply(target, args));
    else
        return invokeAndPush<R>(target, args);
}

// One argument. A number parameter given a number is read here, as fromLua reads it; anything
// else (nil, a text, a value that is no number) goes the way of every conversion.
template <class T> void readArgument(LuaInterface& lua, int index, T& value)
{
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        int isNumber = 0;
        const double number = lua_tonumberx(NativeCall::state(lua), index, &isNumber);
        if (isNumber) {
            if constexpr (std::is_floating_point_v<T>)
                value = static_cast<T>(number);
            else if constexpr (std::is_unsigned_v<T> && sizeof(T) == sizeof(uint64_t))
                value = luavaluecasts_detail::truncateToUint64(number);
            else
                value = static_cast<T>(luavaluecasts_detail::truncateToInt64(number));
            return;
        }
    }
    lua.readAs(index, value);
}

// The arguments after the receiver: element I - 1 of the tuple is the value at index I + 1.
template <std::size_t Offset, std::size_t I, class Tuple> void readArgumentsFrom(LuaInterface& lua, Tuple& args)
{
    if constexpr (I > 0) {
        readArgument(lua, static_cast<int>(I + Offset), std::get<I - 1>(args));
        readArgumentsFrom<Offset, I - 1>(lua, args);
    }
}

// The body for a target of the signature R(P...) without a receiver.
template <class R, class... P, class F> int callTyped(const F& target, LuaInterface& lua)
{
    static_assert(sizeof...(P) <= kMaxParameters, "a bound function takes at most 20 values");
    NativeCall::fitFrame(lua, static_cast<int>(sizeof...(P)));
    std::tuple<std::decay_t<P>...> args;
    readArgumentsFrom<0, sizeof...(P)>(lua, args);
    if constexpr (sizeof...(P) > kParametersKeptInFrame) {
        lua.clearStack();
        return invokeAndPush<R>(target, args);
    } else {
        return invokeInFrame<R>(lua, target, args);
    }
}

template <class R, class... P, class F> int callTypedOf(const F& target, LuaInterface& lua, std::tuple<P...>*)
{
    return callTyped<R, P...>(target, lua);
}

// A function pointer or a callable object with its own parameters. A null function pointer
// throws std::bad_function_call once the arguments are taken, as an empty typed callable does.
template <class F> struct FreeBody {
    static constexpr bool kExactFrame = false;

    static int call(LuaInterface& lua, void* data)
    {
        const F& function = *static_cast<const F*>(data);
        using Traits = CallableTraits<F>;
        if constexpr (isFunctionPointer<F>) {
            auto target = [function](auto&&... args) -> typename Traits::Result {
                if (!function)
                    throw std::bad_function_call();
                return function(args...);
            };
            return callTypedOf<typename Traits::Result>(target, lua, static_cast<typename Traits::Params*>(nullptr));
        } else {
            return callTypedOf<typename Traits::Result>(function, lua, static_cast<typename Traits::Params*>(nullptr));
        }
    }
};

template <class M> struct SingletonData {
    M member;
    typename MemberTraits<M>::Class* instance;
};

template <class M> struct SingletonBody {
    static constexpr bool kExactFrame = false;

    static int call(LuaInterface& lua, void* data) { return run(lua, *static_cast<const SingletonData<M>*>(data), traits()); }

private:
    static MemberTraits<M>* traits() { return nullptr; }

    template <class C, class R, class... A> static int run(LuaInterface& lua, const SingletonData<M>& data, MemberSignature<C, R, A...>*)
    {
        auto target = [&data](const std::decay_t<A>&... args) -> R { return (data.instance->*data.member)(args...); };
        return callTyped<R, const std::decay_t<A>&...>(target, lua);
    }
};

// The shared part of the bodies with a receiver: Call(object, arguments...) on an object of C.
template <class C, class R, class... A, class Call> int callWithReceiver(LuaInterface& lua, ReceiverCache& receivers, const Call& call)
{
    constexpr std::size_t kParameters = sizeof...(A) + 1;
    static_assert(kParameters <= kMaxParameters, "a bound function takes at most 20 values");
    NativeCall::fitFrame(lua, static_cast<int>(kParameters));
    std::tuple<std::decay_t<A>...> args;
    readArgumentsFrom<1, sizeof...(A)>(lua, args);
    // Counted for the call, whatever becomes of the frame that holds it.
    const stdext::shared_object_ptr<C> object(readReceiver<C>(lua, receivers, kParameters <= kParametersKeptInFrame));
    if constexpr (kParameters > kParametersKeptInFrame)
        lua.clearStack();
    if (!object)
        throwNilObject();
    C* receiver = object.get();
    auto target = [receiver, &call](const std::decay_t<A>&... values) -> R { return call(receiver, values...); };
    if constexpr (kParameters > kParametersKeptInFrame)
        return invokeAndPush<R>(target, args);
    else
        return invokeInFrame<R>(lua, target, args);
}

template <class M> struct MemberData {
    M member;
    ReceiverCache receivers;
};

template <class M> struct MemberBody {
    static constexpr bool kExactFrame = false;

    static int call(LuaInterface& lua, void* data) { return run(lua, *static_cast<MemberData<M>*>(data), traits()); }

private:
    static MemberTraits<M>* traits() { return nullptr; }

    template <class C, class R, class... A> static int run(LuaInterface& lua, MemberData<M>& data, MemberSignature<C, R, A...>*)
    {
        const M member = data.member;
        return callWithReceiver<C, R, A...>(
            lua, data.receivers, [member](C* object, const std::decay_t<A>&... args) -> R { return (object->*member)(args...); });
    }
};

// int (C::*)(LuaInterface*): the object is the first value and the values after it are dropped,
// so what the member leaves is exactly what it returns.
template <class C> struct StackMemberBody {
    static constexpr bool kExactFrame = true;

    static int call(LuaInterface& lua, void* data)
    {
        auto& body = *static_cast<MemberData<int (C::*)(LuaInterface*)>*>(data);
        if (lua.stackSize() == 0)
            lua.pushNil();
        const stdext::shared_object_ptr<C> object(readReceiver<C>(lua, body.receivers, false));
        lua.clearStack();
        if (!object)
            throwNilObject();
        return (object.get()->*body.member)(&lua);
    }
};

template <class T, class R, class... A> struct MethodBodyData {
    R (*body)(T&, A...);
    ReceiverCache receivers;
};

// A body the registrar wrote, R (T&, A...): the object is refused as for a member.
template <class T, class R, class... A> struct MethodBodyCall {
    static constexpr bool kExactFrame = false;

    static int call(LuaInterface& lua, void* data)
    {
        auto& method = *static_cast<MethodBodyData<T, R, A...>*>(data);
        auto* body = method.body;
        return callWithReceiver<T, R, A...>(
            lua, method.receivers, [body](T* object, const std::decay_t<A>&... args) -> R { return body(*object, args...); });
    }
};

} // namespace luabinder
