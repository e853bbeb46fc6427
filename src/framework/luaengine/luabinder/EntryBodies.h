#pragma once

// The bodies the generated entries run (NativeEntry.h), one per kind of binding: a free function
// or callable object, a singleton's member, a class member, a member working on the stack, and a
// method body the registrar wrote. Each has the call shape of every binding (callFromLua.h): the
// frame fitted to the parameter count, the arguments converted from the last to the first so
// that a member's object comes last, the frame emptied, the call, the result pushed.

#include "framework/stdext/shared_object.h"
#include "framework/luaengine/luabinder/MemberCaller.h"
#include "framework/luaengine/luabinder/NativeEntry.h"
#include "framework/luaengine/luabinder/ReceiverCache.h"
#include "framework/luaengine/luabinder/callFromLua.h"
#include "framework/luaengine/luabinder/signatures.h"

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>

namespace luabinder {

// The arguments after the receiver: element I - 1 of the tuple is the value at index I + 1.
template <std::size_t I, class Tuple> void readArgumentsAfterReceiver(LuaInterface& lua, Tuple& args)
{
    if constexpr (I > 0) {
        lua.readAs(static_cast<int>(I) + 1, std::get<I - 1>(args));
        readArgumentsAfterReceiver<I - 1>(lua, args);
    }
}

// A function pointer or a callable object with its own parameters. A null function pointer
// throws std::bad_function_call once the arguments are taken, as an empty typed callable does.
template <class F> struct FreeBody {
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
            return callBodyOf<typename Traits::Result>(target, &lua, static_cast<typename Traits::Params*>(nullptr));
        } else {
            return callBodyOf<typename Traits::Result>(function, &lua, static_cast<typename Traits::Params*>(nullptr));
        }
    }
};

template <class M> struct SingletonData {
    M member;
    typename MemberTraits<M>::Class* instance;
};

template <class M> struct SingletonBody {
    static int call(LuaInterface& lua, void* data) { return run(lua, *static_cast<const SingletonData<M>*>(data), traits()); }

private:
    static MemberTraits<M>* traits() { return nullptr; }

    template <class C, class R, class... A> static int run(LuaInterface& lua, const SingletonData<M>& data, MemberSignature<C, R, A...>*)
    {
        auto target = [&data](const std::decay_t<A>&... args) -> R { return (data.instance->*data.member)(args...); };
        return callBody<R, const std::decay_t<A>&...>(target, &lua);
    }
};

// The shared part of the bodies with a receiver: Call(object, arguments...) on an object of C.
template <class C, class R, class... A, class Call> int callWithReceiver(LuaInterface& lua, ReceiverCache& receivers, const Call& call)
{
    static_assert(sizeof...(A) + 1 <= kMaxParameters, "a bound function takes at most 20 values");
    lua.fitStack(static_cast<int>(sizeof...(A)) + 1);
    std::tuple<std::decay_t<A>...> args;
    readArgumentsAfterReceiver<sizeof...(A)>(lua, args);
    // Counted for the call: the frame that held it is emptied before the call runs.
    const stdext::shared_object_ptr<C> object(readReceiver<C>(lua, receivers));
    lua.clearStack();
    if (!object)
        throwNilObject();
    C* receiver = object.get();
    auto target = [receiver, &call](const std::decay_t<A>&... values) -> R { return call(receiver, values...); };
    return invokeAndPush<R>(target, args);
}

template <class M> struct MemberData {
    M member;
    ReceiverCache receivers;
};

template <class M> struct MemberBody {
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
    static int call(LuaInterface& lua, void* data)
    {
        auto& body = *static_cast<MemberData<int (C::*)(LuaInterface*)>*>(data);
        if (lua.stackSize() == 0)
            lua.pushNil();
        const stdext::shared_object_ptr<C> object(readReceiver<C>(lua, body.receivers));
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
    static int call(LuaInterface& lua, void* data)
    {
        auto& method = *static_cast<MethodBodyData<T, R, A...>*>(data);
        auto* body = method.body;
        return callWithReceiver<T, R, A...>(
            lua, method.receivers, [body](T* object, const std::decay_t<A>&... args) -> R { return body(*object, args...); });
    }
};

} // namespace luabinder
