#include "framework/luaengine/luavaluecasts.h"

#include "framework/stdext/cast.h"
#include "framework/ksml/KSMLNode.h"

#include <lua.hpp>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {

// Markup trees and the tables they come from nest; deeper ones are refused instead of running
// out of native stack.
constexpr int kMaxNodeDepth = 64;

int absoluteIndex(int index) { return index < 0 ? g_lua.getTop() + index + 1 : index; }

void pushNodeValue(lua_State* L, const KSMLNodePtr& node, int depth);

// The children of a node into the table on the stack top; returns how many were stored. Inside
// nested tables a child without value is left out, while at the top level it still takes its
// index (leaving a hole) and only a tagged unique child is stored by tag.
int fillNodeTable(lua_State* L, const KSMLNodePtr& node, bool topLevel, int depth)
{
    int stored = 0;
    int nextIndex = 1;
    for (const KSMLNodePtr& child : node->children()) {
        pushNodeValue(L, child, depth + 1);
        const bool keyed = child->isUnique() && (!topLevel || !child->tag().empty());
        if (!topLevel && lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        if (keyed)
            lua_setfield(L, -2, child->tag().c_str());
        else
            lua_rawseti(L, -2, nextIndex++);
        ++stored;
    }
    return stored;
}

void pushNodeValue(lua_State* L, const KSMLNodePtr& node, int depth)
{
    if (depth > kMaxNodeDepth)
        throw stdext::exception("markup node nested too deeply for a lua table");
    if (!lua_checkstack(L, 3))
        throw stdext::exception("lua stack exhausted while pushing a markup node");

    const std::string& value = node->rawValue();
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (quoted) {
        // The emitter quotes values that would otherwise read back as something else; scripts get
        // the text itself, never the quotes, and a quoted "true" or "12" stays text.
        const std::string text = node->value<std::string>();
        lua_pushlstring(L, text.data(), text.size());
    } else if (!value.empty()) {
        long long integer;
        double number;
        if (value == "true")
            lua_pushboolean(L, 1);
        else if (value == "false")
            lua_pushboolean(L, 0);
        else if (stdext::parseValue(value, integer))
            // Beyond 32 bits the value is kept as the exact number rather than cut.
            lua_pushnumber(L, static_cast<lua_Number>(integer));
        else if (stdext::parseValue(value, number))
            lua_pushnumber(L, number);
        else
            lua_pushlstring(L, value.data(), value.size());
    } else if (node->hasChildren()) {
        lua_newtable(L);
        if (fillNodeTable(L, node, false, depth) == 0) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
    } else {
        lua_pushnil(L);
    }
}

// Reads the table at the index into the node. The path holds the tables being read, so a table
// that contains itself is refused rather than read forever.
bool readNodeTable(lua_State* L, int table, const KSMLNodePtr& node, std::vector<const void*>& path)
{
    const void* identity = lua_topointer(L, table);
    if (static_cast<int>(path.size()) >= kMaxNodeDepth || std::find(path.begin(), path.end(), identity) != path.end())
        return false;
    if (!lua_checkstack(L, 4))
        return false;
    path.push_back(identity);

    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        std::string name;
        bool named = false;
        const int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            // A copy, so a number key turned into text does not break the traversal.
            lua_pushvalue(L, -2);
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            name.assign(text, length);
            lua_pop(L, 1);
            named = true;
        }

        if (lua_istable(L, -1)) {
            KSMLNodePtr child = KSMLNode::create(std::string(), true);
            if (!readNodeTable(L, lua_gettop(L), child, path)) {
                lua_pop(L, 2);
                return false;
            }
            if (named)
                child->setTag(name);
            else
                child->setUnique(false);
            node->addChild(child);
        } else {
            std::string text;
            if (lua_isboolean(L, -1)) {
                text = stdext::castOrDefault<std::string>(lua_toboolean(L, -1) != 0);
            } else if (lua_isstring(L, -1)) {
                size_t length = 0;
                const char* chars = lua_tolstring(L, -1, &length);
                text.assign(chars, length);
            }
            if (named)
                node->setChildValue(name, text);
            else
                node->addValueItem(text);
        }
        lua_pop(L, 1);
    }

    path.pop_back();
    return true;
}

// Reads t[key] of the table at an absolute index as an integer (a missing key gives 0).
int tableInt(int table, const char* key)
{
    g_lua.getField(key, table);
    return g_lua.popInt();
}

double tableNumber(int table, const char* key)
{
    g_lua.getField(key, table);
    return g_lua.popDouble();
}

// The value types read alike: a table by its keys, a string or a number in the type's text form,
// nil as the value Lua's nil stands for; anything else does not fit.
template <class T, class FromTable> bool readValueType(int index, T& value, const T& nilValue, FromTable fromTable)
{
    index = absoluteIndex(index);
    if (g_lua.isTable(index)) {
        value = fromTable(index);
        return true;
    }
    if (g_lua.isString(index)) {
        // A number is read as its text from a copy, so that a failure still names it a number.
        g_lua.pushCopy(index);
        const std::string text = g_lua.popStdString();
        return stdext::cast(text, value);
    }
    if (g_lua.isNil(index)) {
        value = nilValue;
        return true;
    }
    return false;
}

struct IntegerField {
    const char* key;
    int value;
};

int pushIntegerRecord(std::initializer_list<IntegerField> fields)
{
    g_lua.createTable(0, static_cast<int>(fields.size()));
    for (const IntegerField& field : fields) {
        g_lua.pushInteger(field.value);
        g_lua.setField(field.key);
    }
    return 1;
}

} // namespace

namespace luavaluecasts_detail {

uint64_t truncateToUint64(double value)
{
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    if (value >= 9223372036854775808.0)
        return static_cast<uint64_t>(value);
    return static_cast<uint64_t>(truncateToInt64(value));
}

} // namespace luavaluecasts_detail

int toLua(double value)
{
    g_lua.pushDouble(value);
    return 1;
}

int toLua(float value)
{
    g_lua.pushDouble(value);
    return 1;
}

bool fromLua(int index, double& value) { return g_lua.readNumberOrNil(index, value); }

bool fromLua(int index, float& value)
{
    double number;
    if (!fromLua(index, number))
        return false;
    value = static_cast<float>(number);
    return true;
}

int toLua(const std::string& value)
{
    g_lua.pushStdString(value);
    return 1;
}

int toLua(const char* value)
{
    g_lua.pushCString(value ? value : "");
    return 1;
}

int toLua(std::string_view value)
{
    g_lua.pushString(value);
    return 1;
}

bool fromLua(int index, std::string& value)
{
    value = g_lua.readString(index);
    return true;
}

int toLua(const Point& point) { return pushIntegerRecord({ { "x", point.x }, { "y", point.y } }); }

bool fromLua(int index, Point& point)
{
    return readValueType(index, point, Point(), [](int table) { return Point(tableInt(table, "x"), tableInt(table, "y")); });
}

int toLua(const Size& size) { return pushIntegerRecord({ { "width", size.width() }, { "height", size.height() } }); }

bool fromLua(int index, Size& size)
{
    return readValueType(index, size, Size(), [](int table) { return Size(tableInt(table, "width"), tableInt(table, "height")); });
}

int toLua(const SizeF& size)
{
    g_lua.createTable(0, 2);
    g_lua.pushDouble(size.width());
    g_lua.setField("width");
    g_lua.pushDouble(size.height());
    g_lua.setField("height");
    return 1;
}

bool fromLua(int index, SizeF& size)
{
    return readValueType(index, size, SizeF(),
        [](int table) { return SizeF(static_cast<float>(tableNumber(table, "width")), static_cast<float>(tableNumber(table, "height"))); });
}

int toLua(const Rect& rect)
{
    return pushIntegerRecord({ { "x", rect.x() }, { "y", rect.y() }, { "width", rect.width() }, { "height", rect.height() } });
}

bool fromLua(int index, Rect& rect)
{
    return readValueType(index, rect, Rect(), [](int table) {
        const int x = tableInt(table, "x");
        const int y = tableInt(table, "y");
        const int width = tableInt(table, "width");
        const int height = tableInt(table, "height");
        return Rect(x, y, width, height);
    });
}

int toLua(const Color& color)
{
    return pushIntegerRecord({ { "r", color.r8() }, { "g", color.g8() }, { "b", color.b8() }, { "a", color.a8() } });
}

bool fromLua(int index, Color& color)
{
    return readValueType(index, color, Color(), [](int table) {
        // Missing components read as 0, so a table without "a" is transparent.
        auto component = [table](const char* key) { return static_cast<float>(tableInt(table, key) & 0xff) / 255.0f; };
        const float r = component("r");
        const float g = component("g");
        const float b = component("b");
        const float a = component("a");
        return Color(r, g, b, a);
    });
}

int toLua(const KSMLNodePtr& node)
{
    if (!node) {
        g_lua.pushNil();
        return 1;
    }
    lua_State* L = g_lua.getLuaState();
    if (!lua_checkstack(L, 3))
        throw stdext::exception("lua stack exhausted while pushing a markup node");
    lua_newtable(L);
    fillNodeTable(L, node, true, 0);
    return 1;
}

void pushKsmlNodeValue(const KSMLNodePtr& node) { pushNodeValue(g_lua.getLuaState(), node, 0); }

bool fromLua(int index, KSMLNodePtr& node)
{
    node = KSMLNode::create(std::string(), true);
    index = absoluteIndex(index);
    if (!g_lua.isTable(index))
        return false;
    std::vector<const void*> path;
    lua_State* L = g_lua.getLuaState();
    const int top = lua_gettop(L);
    const bool read = readNodeTable(L, index, node, path);
    lua_settop(L, top);
    return read;
}
