#pragma once

// The call body of every binding: fit the Lua frame to the parameter count, convert the
// arguments from the last to the first, call, push the result. One instance per signature.

#include "framework/luaengine/luavaluecasts.h"

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace luabinder {

// A frame holds at most this many values (the slots Lua guarantees a native function).
inline constexpr std::size_t kMaxParameters = 20;

template <class T> struct IsTuple : std::false_type {
};
template <class... T> struct IsTuple<std::tuple<T...>> : std::true_type {
};

// Fills the argument slots from the stack top down, the frame holding exactly one value per
// parameter: the last parameter first, so a member's object is converted last and a bad later
// argument is reported before a nil object. The values go once all are read.
template <std::size_t I, class Tuple> void readArguments(LuaInterface* lua, Tuple& args)
{
    if constexpr (I > 0) {
        lua->readAs(static_cast<int>(I), std::get<I - 1>(args));
        readArguments<I - 1>(lua, args);
    }
}

template <class Tuple> void popArguments(LuaInterface* lua, Tuple& args)
{
    if constexpr (std::tuple_size_v < Tuple >> 0) {
        readArguments<std::tuple_size_v<Tuple>>(lua, args);
        lua->clearStack();
    }
}

// None for void, the element count for a tuple, one value for anything else.
template <class T> int pushResult(const T& value)
{
    if constexpr (IsTuple<T>::value)
        return std::apply([](const auto&... element) { return (toLua(element) + ... + 0); }, value);
    else
        return toLua(value);
}

template <class R, class F, class Tuple> int invokeAndPush(const F& target, Tuple& args)
{
    if constexpr (std::is_void_v<R>) {
        std::apply(target, args);
        return 0;
    } else if constexpr (std::is_same_v<std::decay_t<R>, std::string>) {
        // Pushing copies the text before anything else can run (Lua collects before it makes the
        // string), so a referenced string goes straight in.
        return toLua(std::apply(target, args));
    } else {
        // A referenced result is copied first: objects collected while a table is filled may
        // change the container it refers to.
        const std::decay_t<R> result = std::apply(target, args);
        return pushResult(result);
    }
}

// The body for a target of the signature R(P...).
template <class R, class... P, class F> int callBody(const F& target, LuaInterface* lua)
{
    static_assert(sizeof...(P) <= kMaxParameters, "a bound function takes at most 20 values");
    lua->fitStack(static_cast<int>(sizeof...(P)));
    std::tuple<std::decay_t<P>...> args;
    popArguments(lua, args);
    return invokeAndPush<R>(target, args);
}

template <class R, class... P, class F> int callBodyOf(const F& target, LuaInterface* lua, std::tuple<P...>*)
{
    return callBody<R, P...>(target, lua);
}

// What a LuaCallable does on every call. An empty typed callable throws std::bad_function_call
// once the arguments are taken.
template <class R, class... P> int callFromLua(const std::function<R(P...)>& typed, LuaInterface* lua)
{
    return callBody<R, P...>(typed, lua);
}

} // namespace luabinder
