#pragma once

// Conversions between native values and Lua values. fromLua reads the value at a stack index and
// tells whether it fits; toLua pushes a value and returns how many Lua values it pushed. Binding
// code reaches them through LuaInterface::popAs and LuaInterface::pushValues; a type of another
// area gains a conversion by declaring its own fromLua/toLua overloads next to the type (they are
// found by argument-dependent lookup).
//
// Only the sources that convert values include this file (and LuaCallbacks.h, for those that
// raise callbacks): the engine's headers stay free of it.

#include "framework/stdext/demangle.h"
#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaFunctionCallback.h"
#include "framework/luaengine/LuaInterface.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <vector>

// A class scripts can see. Pointers are compared so that the test also holds (false) for a
// class that is only declared.
template <class T>
concept LuaObjectType = std::is_convertible_v<T*, LuaObject*>;

// bool, the integer types and enumerations
template <class T>
requires std::integral<T>
int toLua(T value);
template <class T>
requires std::integral<T>
bool fromLua(int index, T& value);
template <class T>
requires std::is_enum_v<T>
int toLua(T value);
template <class T>
requires std::is_enum_v<T>
bool fromLua(int index, T& value);

int toLua(double value);
int toLua(float value);
bool fromLua(int index, double& value);
bool fromLua(int index, float& value);

int toLua(const std::string& value);
int toLua(const char* value);
int toLua(std::string_view value);
bool fromLua(int index, std::string& value);

// framework value types
int toLua(const TPoint<int>& point);
bool fromLua(int index, TPoint<int>& point);
int toLua(const TSize<int>& size);
bool fromLua(int index, TSize<int>& size);
int toLua(const TSize<float>& size);
bool fromLua(int index, TSize<float>& size);
int toLua(const TRect<int>& rect);
bool fromLua(int index, TRect<int>& rect);
int toLua(const Color& color);
bool fromLua(int index, Color& color);

// markup nodes
int toLua(const KSMLNodePtr& node);
bool fromLua(int index, KSMLNodePtr& node);
// One node's value as Lua sees it; used by the node push.
void pushKsmlNodeValue(const KSMLNodePtr& node);

// script-visible objects
template <class T>
requires LuaObjectType<T>
int toLua(const stdext::shared_object_ptr<T>& object);
template <class T>
requires LuaObjectType<T>
int toLua(T* object);
template <class T>
requires LuaObjectType<T>
bool fromLua(int index, stdext::shared_object_ptr<T>& object);

// containers and tuples
template <class T> int toLua(const std::vector<T>& list);
template <class T> int toLua(const std::deque<T>& list);
template <class T> int toLua(const std::list<T>& list);
template <class K, class V, class C> int toLua(const std::map<K, V, C>& map);
template <class... T> int toLua(const std::tuple<T...>& tuple);
template <class T> bool fromLua(int index, std::vector<T>& list);
template <class T> bool fromLua(int index, std::set<T>& set);
template <class T> bool fromLua(int index, std::unordered_set<T>& set);

// Lua functions kept as native callbacks (LuaFunctionCallback); nil is an empty callback
template <class... Args> bool fromLua(int index, std::function<void(Args...)>& callback);

namespace luavaluecasts_detail {

// Doubles outside the 64-bit range (and NaN) have no integer value; they read as the nearest
// bound (0 for NaN) instead of being undefined. Narrower integers then keep the low bits.
inline int64_t truncateToInt64(double value)
{
    if (value >= 9223372036854775807.0) [[unlikely]]
        return INT64_MAX;
    if (value <= -9223372036854775808.0) [[unlikely]]
        return INT64_MIN;
    // NaN fails both tests above and this one.
    return value == value ? static_cast<int64_t>(value) : 0;
}
// The same for the unsigned 64-bit range: from 2^63 up the value itself (2^64 and beyond the
// largest), a negative one through the signed rule.
uint64_t truncateToUint64(double value);

// An object read back as T: the exact class needs no search of the class tree.
template <class T> T* castObject(LuaObject* object)
{
    if constexpr (std::is_same_v<T, LuaObject>)
        return object;
    else if (!object)
        return nullptr;
    else if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    else
        return dynamic_cast<T*>(object);
}

// The shared body of the container reads: every entry's value that converts is kept.
template <class T, class Add> bool readTableValues(int index, Add add)
{
    if (!g_lua.isTable(index))
        return false;
    const int table = index < 0 ? g_lua.getTop() + index + 1 : index;
    g_lua.pushNil();
    while (g_lua.next(table)) {
        T value;
        if (fromLua(-1, value))
            add(std::move(value));
        g_lua.pop();
    }
    return true;
}

template <class List> int pushList(const List& list)
{
    g_lua.createTable(static_cast<int>(list.size()), 0);
    int i = 1;
    for (const auto& element : list) {
        toLua(element);
        g_lua.rawSeti(i++);
    }
    return 1;
}

template <class Tuple, size_t N> void pushTupleMembers(const Tuple& tuple)
{
    if constexpr (N > 0) {
        toLua(std::get<N - 1>(tuple));
        g_lua.rawSeti(static_cast<int>(N));
        pushTupleMembers<Tuple, N - 1>(tuple);
    }
}

} // namespace luavaluecasts_detail

template <class T>
requires std::integral<T>
int toLua(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        g_lua.pushBoolean(value);
    else if constexpr (sizeof(T) < sizeof(int) || (sizeof(T) == sizeof(int) && std::is_signed_v<T>))
        g_lua.pushInteger(value);
    else
        // Unsigned 32-bit values stay positive; 64-bit ones are exact up to 2^53.
        g_lua.pushDouble(static_cast<double>(value));
    return 1;
}

template <class T>
requires std::integral<T>
bool fromLua(int index, T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        value = g_lua.toBoolean(index);
        return true;
    } else {
        // The fraction cut off toward zero through a 64-bit integer, then the low bits kept: -1
        // read as unsigned 32-bit gives 4294967295 and 70000 as unsigned 16-bit 4464.
        double number;
        if (!g_lua.readNumberOrNil(index, number))
            return false;
        if constexpr (std::is_unsigned_v<T> && sizeof(T) == sizeof(uint64_t))
            value = luavaluecasts_detail::truncateToUint64(number);
        else
            value = static_cast<T>(luavaluecasts_detail::truncateToInt64(number));
        return true;
    }
}

template <class T>
requires std::is_enum_v<T>
int toLua(T value)
{
    g_lua.pushInteger(static_cast<long long>(value));
    return 1;
}

template <class T>
requires std::is_enum_v<T>
bool fromLua(int index, T& value)
{
    // Scripts may pass any number: only an enumeration with a fixed underlying type holds every
    // value of that type, where any other would be undefined outside its enumerators' range.
    static_assert(
        requires { T { std::underlying_type_t<T> {} }; }, "an enumeration read from scripts needs a fixed underlying type");
    // The integer rule, no range check; an 8-bit enumeration keeps the low 8 bits.
    int i;
    if (!fromLua(index, i))
        return false;
    value = static_cast<T>(static_cast<std::underlying_type_t<T>>(i));
    return true;
}

template <class T>
requires LuaObjectType<T>
int toLua(const stdext::shared_object_ptr<T>& object)
{
    if (object)
        g_lua.pushLuaObject(object.get());
    else
        g_lua.pushNil();
    return 1;
}

template <class T>
requires LuaObjectType<T>
int toLua(T* object)
{
    if (object)
        g_lua.pushLuaObject(object);
    else
        g_lua.pushNil();
    return 1;
}

template <class T>
requires LuaObjectType<T>
bool fromLua(int index, stdext::shared_object_ptr<T>& object)
{
    // Only userdata the engine made hold objects; any other value does not fit. An object of
    // another class is not a cast error: it arrives as null, which the member call reports for
    // the object of a method and a plain parameter receives as such.
    LuaObject* held;
    if (!g_lua.readObjectOrNil(index, held))
        return false;
    object = luavaluecasts_detail::castObject<T>(held);
    return true;
}

template <class T> int toLua(const std::vector<T>& list) { return luavaluecasts_detail::pushList(list); }

template <class T> int toLua(const std::deque<T>& list) { return luavaluecasts_detail::pushList(list); }

template <class T> int toLua(const std::list<T>& list) { return luavaluecasts_detail::pushList(list); }

// Entries go in in the map's key order (whatever orders it), each key and value by its own
// conversion.
template <class K, class V, class C> int toLua(const std::map<K, V, C>& map)
{
    g_lua.createTable(0, 0);
    for (const auto& [key, value] : map) {
        toLua(key);
        toLua(value);
        g_lua.rawSet();
    }
    return 1;
}

template <class... T> int toLua(const std::tuple<T...>& tuple)
{
    g_lua.createTable(0, 0);
    luavaluecasts_detail::pushTupleMembers<std::tuple<T...>, sizeof...(T)>(tuple);
    return 1;
}

template <class T> bool fromLua(int index, std::vector<T>& list)
{
    list.clear();
    return luavaluecasts_detail::readTableValues<T>(index, [&](T&& v) { list.push_back(std::move(v)); });
}

template <class T> bool fromLua(int index, std::set<T>& set)
{
    set.clear();
    return luavaluecasts_detail::readTableValues<T>(index, [&](T&& v) { set.insert(std::move(v)); });
}

template <class T> bool fromLua(int index, std::unordered_set<T>& set)
{
    set.clear();
    return luavaluecasts_detail::readTableValues<T>(index, [&](T&& v) { set.insert(std::move(v)); });
}

template <class... Args> bool fromLua(int index, std::function<void(Args...)>& callback)
{
    if (g_lua.isNil(index)) {
        callback = nullptr;
        return true;
    }
    if (!g_lua.isFunction(index))
        return false;

    // Only a weak reference: the script holds the function alive for as long as the callback
    // may run.
    g_lua.pushCopy(index);
    callback = LuaFunctionCallback(g_lua.makeWeakRef());
    return true;
}

template <class T> T LuaInterface::popAs()
{
    T value {};
    if (!fromLua(-1, value))
        throw LuaBadValueCastException(typeNameAt(-1), stdext::type_name<T>());
    popValues(1);
    return value;
}

template <class T> void LuaInterface::readAs(int index, T& value)
{
    if (!fromLua(index, value)) [[unlikely]]
        throw LuaBadValueCastException(typeNameAt(index), stdext::type_name<T>());
}

template <class T> T LuaInterface::getAs(int index)
{
    T value {};
    readAs(index, value);
    return value;
}

template <typename... T> int LuaInterface::pushValues(const T&... args)
{
    int pushed = 0;
    ((void)(pushed += toLua(args)), ...);
    return pushed;
}
