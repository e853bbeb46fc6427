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
template <class T> [[gnu::always_inline]] inline int pushScalar(lua_State* state, T value)
{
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
        return pushScalar<std::decay_t<R>>(NativeCall::state(lua), std::apply(target, args));
    else
        return invokeAndPush<R>(target, args);
}

// What a number parameter takes of a Lua number, as fromLua converts it.
template <class T> [[gnu::always_inline]] inline T numberAs(double number)
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(number);
    else if constexpr (std::is_unsigned_v<T> && sizeof(T) == sizeof(uint64_t))
        return luavaluecasts_detail::truncateToUint64(number);
    else
        return static_cast<T>(luavaluecasts_detail::truncateToInt64(number));
}

template <class T> inline constexpr bool kNumberParameter = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// One argument. A number parameter given a number is read here, as fromLua reads it; anything
// else (nil, a text, a value that is no number) goes the way of every conversion.
template <class T> [[gnu::always_inline]] inline void readArgument(LuaInterface& lua, int index, T& value)
{
    if constexpr (kNumberParameter<T>) {
        int isNumber = 0;
        const double number = lua_tonumberx(NativeCall::state(lua), index, &isNumber);
        if (isNumber) {
            value = numberAs<T>(number);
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

// The quick call: every parameter a number, the result a number, a boolean or none, and few
// enough parameters to stay in the frame. Given a frame of exactly one value per parameter, each
// a number, it is the full way without what that way needs for anything else: no fitting, no
// conversion through the engine, the result pushed straight. Any other frame takes the full way
// from the start, the quick one having changed nothing but maybe pushed a metatable, which the
// fitting drops.
template <class R> inline constexpr bool kScalarResult = std::is_void_v<R> || std::is_arithmetic_v<std::decay_t<R>>;
template <class R, class... P>
inline constexpr bool kQuickCall = kScalarResult<R> && sizeof...(P) <= kParametersKeptInFrame && (kNumberParameter<std::decay_t<P>> && ...);

// Element I - 1 of the tuple from the value at index I + Offset, for I down to 1; false at the
// first value that is no number (or no value).
template <std::size_t Offset, std::size_t I, class Tuple> [[gnu::always_inline]] inline bool readNumbersFrom(lua_State* state, Tuple& args)
{
    if constexpr (I > 0) {
        int isNumber = 0;
        const double number = lua_tonumberx(state, static_cast<int>(I + Offset), &isNumber);
        if (!isNumber)
            return false;
        std::get<I - 1>(args) = numberAs<std::tuple_element_t<I - 1, Tuple>>(number);
        return readNumbersFrom<Offset, I - 1>(state, args);
    } else {
        return true;
    }
}

template <class R, class F, class Tuple> [[gnu::always_inline]] inline int invokeQuick(lua_State* state, const F& target, Tuple& args)
{
    if constexpr (std::is_void_v<R>) {
        std::apply(target, args);
        return 0;
    } else {
        return pushScalar<std::decay_t<R>>(state, std::apply(target, args));
    }
}

// The body for a target of the signature R(P...) without a receiver.
template <class R, class... P, class F> int callTyped(const F& target, LuaInterface& lua)
{
    static_assert(sizeof...(P) <= kMaxParameters, "a bound function takes at most 20 values");
    std::tuple<std::decay_t<P>...> args;
    if constexpr (kQuickCall<R, P...>) {
        lua_State* state = NativeCall::state(lua);
        if (lua_gettop(state) == static_cast<int>(sizeof...(P)) && readNumbersFrom<0, sizeof...(P)>(state, args)) [[likely]]
            return invokeQuick<R>(state, target, args);
    }
    NativeCall::fitFrame(lua, static_cast<int>(sizeof...(P)));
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
    std::tuple<std::decay_t<A>...> args;
    if constexpr (kQuickCall<R, A...>) {
        lua_State* state = NativeCall::state(lua);
        if (lua_gettop(state) == static_cast<int>(kParameters) && readNumbersFrom<1, sizeof...(A)>(state, args)) [[likely]] {
            // Counted for the call: the userdata in the frame may still let it go, a script
            // being free to run its metatable's __gc.
            const stdext::shared_object_ptr<C> object(
                knownReceiver<C>(state, receivers, NativeCall::receiverEpoch(lua), NativeCall::checkedBlock(lua)));
            if (object) [[likely]] {
                C* receiver = object.get();
                auto target = [receiver, &call](const std::decay_t<A>&... values) -> R { return call(receiver, values...); };
                return invokeQuick<R>(state, target, args);
            }
        }
    }
    NativeCall::fitFrame(lua, static_cast<int>(kParameters));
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
