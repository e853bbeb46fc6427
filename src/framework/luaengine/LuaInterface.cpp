#include "framework/luaengine/LuaInterface.h"

#include "framework/stdext/check.h"
#include "framework/stdext/demangle.h"
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaClassRecord.h"
#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/luaengine/LuaStateSwitch.h"
#include "framework/luaengine/luabinder/MemberCaller.h"
#include "framework/luaengine/luavaluecasts.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <thread>

extern "C" int luaopen_bit32(lua_State* L);

LuaInterface g_lua;

namespace {

// The frame of a native function is guaranteed this many slots; pushes never go past it.
constexpr int kMaxFrameValues = 20;

// A binding's block: this header, then the binding's data, aligned as a pointer is.
struct BindingHeader {
    void (*destroy)(void*);
};
static_assert(sizeof(BindingHeader) == sizeof(void*));

// Set in a class metatable once an object of the class has a fields table of its own; until
// then lookups on its objects skip that step.
char kClassHasFieldsKey;

// The lookup on script objects, compiled once per state: Lua, so that the JIT compiles every
// method call of a script together with it, and the native side is entered only for what only it
// knows (an object's own fields) or for the rare getter. The order is the engine's: a getter
// ("get_" .. key in the class's fieldmethods chain), the object's own fields, the methods of the
// class chain. Keys are texts, as the assignments that store fields take them: a number is its
// text and any other value the empty text. The getter names are cached per key; a script
// indexing with made-up keys would grow that cache without end, so past 8192 it starts again.
constexpr const char* kObjectIndexFactory = R"lua(
local getmetatable, type, tostring, error, rawset, setmetatable = getmetatable, type, tostring, error, rawset, setmetatable
local fieldsOf, callGetter, hasFields = ...
local names, count
local function newNames()
  count = 0
  names = setmetatable({}, { __index = function(cache, key)
    if count >= 8192 then
      newNames()
      cache = names
    end
    count = count + 1
    local name = "get_" .. key
    rawset(cache, key, name)
    return name
  end })
end
newNames()
return function(mt, fieldmethods, methods)
  return function(object, key)
    if getmetatable(object) ~= mt then
      error("attempt to index a value that is not a script object", 2)
    end
    if type(key) ~= "string" then
      key = type(key) == "number" and tostring(key) or ""
    end
    local getter = fieldmethods[names[key]]
    if getter ~= nil then
      return callGetter(getter, object)
    end
    if mt[hasFields] then
      local fields = fieldsOf(object)
      if fields ~= nil then
        local value = fields[key]
        if value ~= nil then
          return value
        end
      end
    end
    return methods[key]
  end
end
)lua";

// Bodies of the three methods every class inherits from LuaObject: the object, then nothing.
template <class F> LuaCppFunction objectMethod(F body)
{
    return [body](LuaInterface* lua) -> int {
        while (lua->stackSize() != 1) {
            if (lua->stackSize() < 1)
                lua->pushNil();
            else
                lua->pop();
        }
        LuaObjectPtr object = lua->popAs<LuaObjectPtr>();
        if (!object)
            luabinder::throwNilObject();
        return body(lua, object);
    };
}

} // namespace

LuaInterface::LuaInterface() = default;
LuaInterface::~LuaInterface() = default;

void LuaInterface::init()
{
    openState();

    lua_pushthread(L);
    lua_getfenv(L, -1);
    m_globalsRef = makeRef();
    pop();

    stdext::require(stdext::demangle_class<LuaObject>() == "LuaObject", "stdext::demangle_class<LuaObject>() == \"LuaObject\"");

    declareClass("LuaObject", "LuaObject");
    setTableFunction("LuaObject", "getUseCount", objectMethod([](LuaInterface* lua, const LuaObjectPtr& object) {
        lua->pushInteger(object->getUseCount());
        return 1;
    }));
    setTableFunction("LuaObject", "getClassName", objectMethod([](LuaInterface* lua, const LuaObjectPtr& object) {
        lua->pushStdString(object->getClassName());
        return 1;
    }));
    setTableFunction("LuaObject", "getFieldsTable", objectMethod([](LuaInterface* lua, const LuaObjectPtr& object) {
        lua->pushObjectFields(*object);
        return 1;
    }));

    g_logger.setCallStackProvider([this] { return describeCallStack(); });
    g_logger.setTracebackProvider([this] { return m_nativeCallDepth > 0 ? buildTraceback("", 1) : std::string(); });
    // Files are also resolved on the task thread, which must not touch the Lua state: there a
    // relative name starts at the root.
    g_resources.setCurrentSourceDirQuery([this, mainThread = std::this_thread::get_id()] {
        return std::this_thread::get_id() == mainThread ? currentSourceDir() : std::string();
    });
}

void LuaInterface::terminate()
{
    closeState();
    stdext::require(m_totalFuncRefs == 0, "m_totalFuncRefs == 0");
    stdext::require(m_totalObjRefs == 0, "m_totalObjRefs == 0");
}

void LuaInterface::collectGarbage()
{
    static bool collecting = false;
    if (collecting || !m_state)
        return;
    collecting = true;
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    collecting = false;
}

void LuaInterface::openState()
{
    m_state = luaL_newstate();
    if (!m_state)
        g_logger.fatal("Unable to create lua state");
    L = m_state;

    luaL_openlibs(L);

    lua_pushcfunction(L, luaopen_bit32);
    lua_call(L, 0, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "bit32");

    createTable();
    createTable();
    pushCString("v");
    setField("__mode");
    setMetatable();
    m_weakValuesRef = makeRef();

    createTable();
    pushCFunction(luaCollectBinding);
    setField("__gc");
    m_bindingMetatableRef = makeRef();

    loadChunk(kObjectIndexFactory, "=[object lookup]");
    pushCFunction(&LuaInterface::luaObjectFields);
    pushCFunction(&LuaInterface::luaObjectCallGetter);
    lua_pushlightuserdata(L, &kClassHasFieldsKey);
    checkDepth();
    lua_call(L, 3, 1);
    m_indexFactoryRef = makeRef();

    getGlobal("package");
    getField("loaders");
    pushCFunction(luaScriptLoader);
    rawSeti(5);
    pop(2);

    pushCFunction(luaScriptDofile);
    setGlobal("dofile");
    pushCFunction(luaScriptDofiles);
    setGlobal("dofiles");
    pushCFunction(luaScriptLoadfile);
    setGlobal("loadfile");
}

void LuaInterface::closeState()
{
    if (m_state) {
        lua_close(m_state);
        m_state = nullptr;
        L = nullptr;
    }
    // The cached references and ids belong to the closed state.
    for (RecentClass& recent : m_recentClasses)
        recent = RecentClass();
    m_classEntries.clear();
    m_classEntriesByAddress.clear();
    m_objectMetatables.clear();
    m_recordsByMetatable.clear();
    m_recordsByTable.clear();
    m_classRecords.clear();
    m_bindingMetatableRef = -1;
    ++m_receiverEpoch;
    m_checkedBlock = nullptr;
    m_indexFactoryRef = -1;
    m_weakValuesRef = -1;
    m_globalsRef = -1;
    m_lastWeakId = 0;
    for (KeyEntry& entry : m_keys)
        entry = KeyEntry();
}

void LuaInterface::declareSingleton(const std::string& name)
{
    createTable();
    setGlobal(name);
}

void LuaInterface::declareClass(const std::string& className, const std::string& baseClass)
{
    createTable();
    pushCopy();
    setGlobal(className);
    const int klass = getTop();

    createTable();
    pushCopy();
    setGlobal(className + "_fieldmethods");
    const int klassFieldMethods = getTop();

    createTable();
    pushCopy();
    setGlobal(className + "_mt");
    const int klassMetatable = getTop();

    pushRef(m_indexFactoryRef);
    pushCopy(klassMetatable);
    pushCopy(klassFieldMethods);
    pushCopy(klass);
    lua_call(L, 3, 1);
    setField("__index", klassMetatable);
    pushCppCallable(&LuaInterface::luaObjectSetEvent);
    setField("__newindex", klassMetatable);
    pushCppCallable(&LuaInterface::luaObjectEqualEvent);
    setField("__eq", klassMetatable);
    pushCFunction(&LuaInterface::luaObjectCollectEvent);
    setField("__gc", klassMetatable);
    pushCopy(klass);
    setField("methods", klassMetatable);
    pushCopy(klassFieldMethods);
    setField("fieldmethods", klassMetatable);
    // Only a userdata with one of these metatables is one of our objects. They are kept alive
    // for the state's life, so no other table can take the address of one.
    m_objectMetatables.insert(lua_topointer(L, klassMetatable));
    pushCopy(klassMetatable);
    makeRef();

    // The base's globals are read now: a base declared later is not inherited from. What the
    // lookup then reads of tables that are not a class's own goes unseen: reading anything on
    // this class may answer.
    const bool inherits = !className.empty() && className != "LuaObject";
    LuaClassRecord* base = nullptr;
    bool unseenBase = false;
    if (inherits) {
        getGlobal(baseClass);
        base = recordOfTable(-1, unseenBase);
        pop();
        getGlobal(baseClass + "_fieldmethods");
        bool unseenGetters = false;
        if (recordOfTable(-1, unseenGetters) != base)
            unseenBase = true;
        unseenBase = unseenBase || unseenGetters;
        pop();
    }
    auto record = std::make_unique<LuaClassRecord>(base);
    if (unseenBase)
        record->markEveryKey();
    LuaClassRecord* const marks = record.get();
    m_classRecords.push_back(std::move(record));
    m_recordsByMetatable[lua_topointer(L, klassMetatable)] = marks;
    m_recordsByTable[lua_topointer(L, klass)] = marks;
    m_recordsByTable[lua_topointer(L, klassFieldMethods)] = marks;

    // Both tables get a metatable that sees their new names, and looks up in the base's tables
    // what they lack.
    const std::pair<int, const std::string> tables[] = { { klass, baseClass }, { klassFieldMethods, baseClass + "_fieldmethods" } };
    for (const auto& [table, baseTable] : tables) {
        createTable();
        if (inherits) {
            getGlobal(baseTable);
            setField("__index");
        }
        lua_pushlightuserdata(L, marks);
        lua_pushboolean(L, table == klassFieldMethods);
        lua_pushcclosure(L, luaClassTableWrite, 2);
        checkDepth();
        setField("__newindex");
        setMetatable(table);
    }

    pop(3);
}

LuaClassRecord* LuaInterface::recordOfTable(int index, bool& unseen)
{
    unseen = false;
    if (lua_isnil(L, index))
        return nullptr;
    const auto it = m_recordsByTable.find(lua_topointer(L, index));
    if (it == m_recordsByTable.end()) {
        unseen = true;
        return nullptr;
    }
    return it->second;
}

void LuaInterface::setTableFunction(const std::string& table, const std::string& field, const LuaCppFunction& function)
{
    getGlobal(table);
    stdext::require(isTable() || isUserdata(), "isTable() || isUserdata()");
    try {
        pushCppCallable(function);
    } catch (...) {
        // Out of memory while copying the callable: nothing is stored and the stack is as it was.
        pop();
        throw;
    }
    setField(field);
    pop();
}

void LuaInterface::storeTableFunction(const std::string& table, const std::string& field)
{
    getGlobal(table);
    stdext::require(isTable() || isUserdata(), "isTable() || isUserdata()");
    insert(-2);
    setField(field);
    pop();
}

void* LuaInterface::pushBindingBlock(std::size_t size)
{
    checkDepth();
    if (lua_gettop(L) >= kMaxFrameValues) [[unlikely]]
        stdext::contract_failed("getTop() <= 20");
    auto* header = static_cast<BindingHeader*>(lua_newuserdata(L, sizeof(BindingHeader) + size));
    // bindingData finds the data right after the header.
    static_assert(sizeof(BindingHeader) == sizeof(void*));
    // Nothing to destroy until the data is in: a block left unfinished goes uncounted.
    header->destroy = nullptr;
    pushRef(m_bindingMetatableRef);
    setMetatable();
    return header + 1;
}

void LuaInterface::finishBinding(void (*destroy)(void*), int (*entry)(lua_State*))
{
    static_cast<BindingHeader*>(lua_touserdata(L, -1))->destroy = destroy;
    ++m_totalFuncRefs;
    lua_pushcclosure(L, entry, 1);
}

int LuaInterface::luaCollectBinding(lua_State* state)
{
    auto* header = static_cast<BindingHeader*>(lua_touserdata(state, 1));
    stdext::require(header != nullptr, "funcPtr");
    if (header->destroy) {
        void (*destroy)(void*) = header->destroy;
        header->destroy = nullptr;
        destroy(header + 1);
        --g_lua.m_totalFuncRefs;
    }
    return 0;
}

void LuaInterface::pushCallFailure(const std::string& error)
{
    clearStack();
    pushStdString(stdext::format("C++ call failed: %s", buildTraceback(error, 0)));
}

void LuaInterface::setGlobalFunction(const std::string& name, const LuaCppFunction& function)
{
    pushCppCallable(function);
    setGlobal(name);
}

void LuaInterface::pushCppCallable(const LuaCppFunction& function)
{
    auto** block = static_cast<LuaCppFunction**>(lua_newuserdata(L, sizeof(LuaCppFunction*)));
    *block = nullptr;
    checkDepth();
    try {
        *block = new LuaCppFunction(function);
    } catch (...) {
        // The empty block has no collector yet and goes with the next collection.
        pop();
        throw;
    }
    ++m_totalFuncRefs;

    createTable();
    pushCFunction(luaCollectCppFunction);
    setField("__gc");
    setMetatable();

    lua_pushcclosure(L, luaCppFunctionCallback, 1);
}

void LuaInterface::loadScriptFile(const std::string& fileName)
{
    std::string path = fileName;
    if (!path.starts_with("/"))
        path = currentSourceDir() + "/" + path;
    path = g_resources.guessFilePath(path, "emx");

    const std::string text = g_resources.readDecodedFileContents(path);
    loadChunk(text, "@" + path);
}

void LuaInterface::loadChunk(const std::string& text, const std::string& chunkName)
{
    if (luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) != 0) {
        const std::string error = popStdString();
        throw LuaException(error, 0);
    }
    checkDepth();
}

void LuaInterface::compileFunction(const std::string& text, const std::string& chunkName)
{
    if (text.empty()) {
        pushNil();
        return;
    }

    std::string code;
    if (text.starts_with("function"))
        code = stdext::format("__func = %s", text);
    else
        code = stdext::format("__func = function(self)\n%s\nend", text);

    loadChunk(code, chunkName);
    protectedCall(0, -1);
    getGlobal("__func");
    pushNil();
    setGlobal("__func");
}

void LuaInterface::evalExpression(const std::string& text, const std::string& chunkName)
{
    if (text.empty()) {
        pushNil();
        return;
    }

    loadChunk(stdext::format("__exp = (%s)", text), chunkName);
    protectedCall(0, -1);
    getGlobal("__exp");
    pushNil();
    setGlobal("__exp");
}

void LuaInterface::loadScriptsInDirectory(const std::string& dir, bool recursive, const std::string& contains)
{
    for (const std::string& name : g_resources.listDirectoryFiles(dir)) {
        const std::string path = dir + "/" + name;
        if (recursive && g_resources.directoryExists(path)) {
            loadScriptsInDirectory(path, true, contains);
            continue;
        }
        if (!g_resources.isFileType(name, "emx") || (!contains.empty() && name.find(contains) == std::string::npos))
            continue;

        std::string error;
        bool loaded = false;
        try {
            loadScriptFile(path);
            loaded = true;
        } catch (const stdext::exception& e) {
            error = e.what();
        }
        if (!loaded) {
            pushStdString(error);
            lua_error(L);
        }
        lua_call(L, 0, 0);
    }
}

int LuaInterface::protectedCall(int numArgs, int numRets)
{
    checkIndex(-numArgs - 1, "hasIndex(-numArgs-1)");
    const int previousStackSize = stackSize();
    const int errorHandlerIndex = previousStackSize - numArgs;

    // The handler's slot is transient and not counted against the frame's values.
    lua_checkstack(L, 1);
    lua_pushcfunction(L, luaErrorHandler);
    insert(errorHandlerIndex);

    const int result = lua_pcall(L, numArgs, LUA_MULTRET, errorHandlerIndex);

    remove(errorHandlerIndex);

    if (result != 0) {
        const std::string error = popStdString();
        throw LuaException(error, -1);
    }

    int rets = stackSize() + numArgs + 1 - previousStackSize;
    if (numRets != -1) {
        while (rets != numRets) {
            if (rets < numRets) {
                pushNil();
                ++rets;
            } else {
                pop();
                --rets;
            }
        }
    }
    return rets;
}

int LuaInterface::callHandlers(int numArgs, int numRets)
{
    int rets = 0;
    try {
        checkIndex(-numArgs - 1, "hasIndex(-numArgs-1)");
        const int handlerIndex = -numArgs - 1;
        if (isFunction(handlerIndex)) {
            rets = protectedCall(numArgs, -1);
            if (numRets != -1 && rets != numRets)
                throw LuaException("function call didn't return the expected number of results", 0);
        } else if (isTable(handlerIndex)) {
            const int table = getTop() - numArgs;
            bool done = false;
            // Each handler gets copies of the arguments, which may take the frame past the slots a
            // native function is given: the widest callbacks pass 16 values.
            if (!lua_checkstack(L, numArgs + 4))
                throw LuaException("not enough lua stack for the handler arguments", 0);
            pushNil();
            while (next(table)) {
                if (!isFunction())
                    throw LuaException("attempt to call a non function", 0);
                for (int i = 1; i <= numArgs; ++i)
                    lua_pushvalue(L, table + i);
                const int handlerRets = protectedCall(numArgs, -1);
                if (handlerRets == 1) {
                    if (popBool()) {
                        pop();
                        done = true;
                        break;
                    }
                } else if (handlerRets != 0) {
                    throw LuaException("function call didn't return the expected number of results", 0);
                }
            }
            popValues(numArgs + 1);
            if (numRets == 1 || numRets == -1) {
                pushBoolean(done);
                rets = 1;
            }
        } else if (isNil(handlerIndex)) {
            popValues(numArgs + 1);
        } else {
            throw LuaException("attempt to call a non function value", 0);
        }
    } catch (const stdext::exception& e) {
        g_logger.error(stdext::format("protected lua call failed: %s", e.what()));
        rets = 0;
    }

    if (numRets != -1) {
        while (rets < numRets) {
            pushNil();
            ++rets;
        }
    }
    return rets;
}

std::string LuaInterface::buildTraceback(const std::string& message, int level)
{
    if (!L)
        return message;
    // Also called from the logger and the message handler, whatever the frame holds.
    lua_checkstack(L, 4);
    // A script that removed debug.traceback still gets its message.
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return message;
    }
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return message;
    }
    lua_pushlstring(L, message.data(), message.size());
    lua_pushinteger(L, level);
    lua_call(L, 2, 1);
    return popStdString();
}

std::string LuaInterface::describeCallStack()
{
    if (!L)
        return std::string();
    std::string text;
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "nSl", &ar);
        std::string source = ar.short_src;
        for (size_t pos = source.find("[C]"); pos != std::string::npos; pos = source.find("[C]", pos + 5))
            source.replace(pos, 3, "[C++]");
        std::string kind = ar.what ? ar.what : "";
        if (kind == "C")
            kind = "C++";
        char line[256];
        std::snprintf(line, sizeof(line), "  [%d] %s:%d -- %s [%s]\n", level, source.c_str(), ar.currentline,
            ar.name ? ar.name : "<unknown>", kind.c_str());
        text += line;
    }
    return text;
}

std::string LuaInterface::sourceLocation(int level)
{
    lua_Debug ar;
    if (!L || lua_getstack(L, level, &ar) == 0)
        return ":0";
    lua_getinfo(L, "Sl", &ar);
    return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
}

std::string LuaInterface::currentSourceDir()
{
    if (!L)
        return std::string();
    lua_Debug ar;
    for (int level = 0;; ++level) {
        if (lua_getstack(L, level, &ar) == 0)
            return std::string();
        lua_getinfo(L, "f", &ar);
        checkDepth();
        if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1))
            return functionSourceDir();
        pop();
    }
}

std::string LuaInterface::functionSourceDir()
{
    lua_Debug ar;
    lua_getinfo(L, ">Sn", &ar);
    const std::string source = ar.source ? ar.source : "";
    if (!source.starts_with("@"))
        return std::string();
    std::string dir = source.substr(1);
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos)
        dir.resize(slash);
    const size_t colon = dir.rfind(':');
    if (colon != std::string::npos)
        dir.resize(colon);
    return dir;
}

std::string LuaInterface::typeNameAt(int index)
{
    checkIndex(index);
    return lua_typename(L, lua_type(L, index));
}

void LuaInterface::getGlobal(const std::string& key)
{
    lua_getfield(L, LUA_GLOBALSINDEX, key.c_str());
    checkDepth();
}

void LuaInterface::setGlobal(const std::string& key)
{
    checkIndex(-1);
    lua_setfield(L, LUA_GLOBALSINDEX, key.c_str());
}

void LuaInterface::readGlobalField(std::string_view global, std::string_view field)
{
    if (!pushGlobalHandler(global, field))
        pushNil();
}

bool LuaInterface::pushGlobalHandler(std::string_view global, std::string_view field)
{
    // Each push is bounded as getGlobal and readField bound theirs.
    const int top = lua_gettop(L);
    if (top + 1 > kMaxFrameValues) [[unlikely]]
        stdext::contract_failed("getTop() <= 20");
    pushKey(global);
    lua_gettable(L, LUA_GLOBALSINDEX);
    // A global that a script replaced by a plain value holds no handlers.
    const int type = lua_type(L, -1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA) {
        lua_settop(L, top);
        return false;
    }
    if (top + 2 > kMaxFrameValues) [[unlikely]]
        stdext::contract_failed("getTop() <= 20");
    pushKey(field);
    lua_gettable(L, -2);
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    lua_remove(L, -2);
    return true;
}

void LuaInterface::pushKey(std::string_view key)
{
    const auto address = reinterpret_cast<std::uintptr_t>(key.data());
    KeyEntry& entry = m_keys[(address ^ (address >> 7) ^ key.size()) % kKeyEntries];
    if (entry.data == key.data() && entry.ref != -1 && entry.text == key) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, entry.ref);
        return;
    }
    // The entry is empty until it holds both the new name and its reference; keeping the name
    // is only a saving, so without memory for it the name is pushed all the same.
    luaL_unref(L, LUA_REGISTRYINDEX, entry.ref);
    entry.data = nullptr;
    entry.ref = -1;
    try {
        entry.text.assign(key);
    } catch (...) {
        lua_pushlstring(L, key.data(), key.size());
        return;
    }
    // One slot at a time, as the callers bounded: the string is referenced, then pushed again.
    lua_pushlstring(L, key.data(), key.size());
    entry.ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.ref);
    entry.data = key.data();
}

void LuaInterface::readField(const std::string& key)
{
    checkTableOrUserdata(-1);
    lua_getfield(L, -1, key.c_str());
    checkDepth();
}

void LuaInterface::writeField(const std::string& key, int index)
{
    checkTableOrUserdata(index);
    lua_setfield(L, index, key.c_str());
}

void LuaInterface::emptyTable(int index)
{
    checkIndex(index);
    const int table = index < 0 ? getTop() + index + 1 : index;
    stdext::require(isTable(table), "isTable(index)");
    pushNil();
    if (!next(table))
        return;
    pop();
    // The next key is fetched before the current one is cleared, so the traversal never meets
    // a cleared key.
    for (;;) {
        pushCopy();
        if (next(table)) {
            pop();
            insert(-2);
            pushNil();
            rawSet(table);
        } else {
            pushNil();
            rawSet(table);
            return;
        }
    }
}

void LuaInterface::switchEnvironment(int ref)
{
    pushRef(ref);
    stdext::require(isTable(), "isTable()");
    // The main thread's environment, also while a coroutine runs.
    lua_pushthread(m_state);
    if (L != m_state)
        lua_xmove(m_state, L, 1);
    insert(-2);
    lua_setfenv(L, -2);
    pop();
}

int LuaInterface::makeRef()
{
    checkIndex(-1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    stdext::require(ref != LUA_NOREF, "ref != LUA_NOREF");
    stdext::require(ref < 2147483647, "ref < 2147483647");
    return ref;
}

void LuaInterface::pushRef(int ref)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    checkDepth();
}

void LuaInterface::releaseRef(int ref)
{
    if (ref >= 0 && L)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

int LuaInterface::makeWeakRef()
{
    checkIndex(-1);
    // Ids run from 1; the last id below 2147483647 is followed by 0. After that wrap an id may
    // still name a live value, which a new one must not replace: such ids are passed over.
    pushRef(m_weakValuesRef);
    for (;;) {
        ++m_lastWeakId;
        if (m_lastWeakId == 2147483647)
            m_lastWeakId = 0;
        lua_rawgeti(L, -1, m_lastWeakId);
        const bool free = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (free)
            break;
    }
    insert(-2);
    rawSeti(m_lastWeakId);
    pop();
    return m_lastWeakId;
}

void LuaInterface::pushWeakRef(int id)
{
    pushRef(m_weakValuesRef);
    rawGeti(id);
    remove(-2);
}

int LuaInterface::getTop() { return lua_gettop(L); }

bool LuaInterface::hasIndex(int index) { return index != 0 && (index < 0 ? -index : index) <= getTop(); }

void LuaInterface::insert(int index)
{
    checkIndex(index);
    lua_insert(L, index);
}

void LuaInterface::remove(int index)
{
    checkIndex(index);
    lua_remove(L, index);
}

void LuaInterface::clearStack()
{
    if (L)
        lua_settop(L, 0);
}

void LuaInterface::fitStack(int count)
{
    if (count > kMaxFrameValues) [[unlikely]]
        stdext::contract_failed("getTop() <= 20");
    if (lua_gettop(L) != count)
        lua_settop(L, count);
}

bool LuaInterface::next(int index)
{
    checkIndex(index);
    const bool found = lua_next(L, index) != 0;
    if (found)
        checkDepth();
    return found;
}

void LuaInterface::popValues(int n)
{
    if (n <= 0)
        return;
    checkIndex(-n, "hasIndex(-n)");
    lua_pop(L, n);
}

int LuaInterface::popInt()
{
    checkIndex(-1);
    const int value = static_cast<int>(lua_tointeger(L, -1));
    pop();
    return value;
}

double LuaInterface::popDouble()
{
    checkIndex(-1);
    const double value = lua_tonumber(L, -1);
    pop();
    return value;
}

bool LuaInterface::popBool()
{
    checkIndex(-1);
    const bool value = lua_toboolean(L, -1) != 0;
    pop();
    return value;
}

std::string LuaInterface::popStdString()
{
    checkIndex(-1);
    std::string value = readString(-1);
    pop();
    return value;
}

void* LuaInterface::popUserdata()
{
    checkIndex(-1);
    void* value = lua_touserdata(L, -1);
    pop();
    return value;
}

LuaObjectPtr LuaInterface::popObject()
{
    LuaObjectPtr object = readObject(-1);
    pop();
    return object;
}

void LuaInterface::pushNil()
{
    lua_pushnil(L);
    checkDepth();
}

void LuaInterface::pushInteger(long long value)
{
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    checkDepth();
}

void LuaInterface::pushDouble(double value)
{
    lua_pushnumber(L, value);
    checkDepth();
}

void LuaInterface::pushBoolean(bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    checkDepth();
}

void LuaInterface::pushCString(const char* text)
{
    lua_pushstring(L, text);
    checkDepth();
}

void LuaInterface::pushStdString(const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    checkDepth();
}

void LuaInterface::pushString(std::string_view text)
{
    lua_pushlstring(L, text.data(), text.size());
    checkDepth();
}

void LuaInterface::pushCopy(int index)
{
    checkIndex(index);
    lua_pushvalue(L, index);
    checkDepth();
}

void LuaInterface::pushCFunction(int (*function)(lua_State*))
{
    lua_pushcfunction(L, function);
    checkDepth();
}

void LuaInterface::pushLuaObject(LuaObject* object)
{
    stdext::require(object != nullptr, "object");
    // The userdata and, for a moment, its metatable: both within the frame's slots.
    if (lua_gettop(L) > kMaxFrameValues - 2) [[unlikely]]
        stdext::contract_failed("getTop() <= 20");
    const int metatableRef = classMetatableRef(*object);
    // A class never declared has a nil "_mt" global, kept as the nil reference.
    if (metatableRef == LUA_REFNIL) [[unlikely]]
        g_logger.fatal(stdext::format("metatable for class '%s' not found, did you bind the C++ class?", object->getClassName()));
    auto** block = static_cast<LuaObject**>(lua_newuserdata(L, sizeof(LuaObject*)));
    *block = object;
    object->add_ref();
    ++m_totalObjRefs;
    lua_rawgeti(L, LUA_REGISTRYINDEX, metatableRef);
    lua_setmetatable(L, -2);
}

void LuaInterface::createTable(int arraySize, int recordSize)
{
    lua_createtable(L, arraySize, recordSize);
    checkDepth();
}

void LuaInterface::getField(const std::string& key, int index)
{
    checkTableOrUserdata(index);
    lua_getfield(L, index, key.c_str());
    checkDepth();
}

void LuaInterface::setField(const std::string& key, int index)
{
    checkIndex(-1);
    checkTableOrUserdata(index);
    lua_setfield(L, index, key.c_str());
}

void LuaInterface::rawGeti(int n, int index)
{
    checkIndex(index);
    lua_rawgeti(L, index, n);
    checkDepth();
}

void LuaInterface::rawSeti(int n, int index)
{
    // The value and the table: one look at the frame for both (every element of a list).
    const int top = lua_gettop(L);
    if (top < 1 || index == 0 || (index < 0 ? -index : index) > top) [[unlikely]]
        stdext::contract_failed("hasIndex(index)");
    lua_rawseti(L, index, n);
}

void LuaInterface::rawSet(int index)
{
    checkIndex(-2);
    checkIndex(index);
    lua_rawset(L, index);
}

void LuaInterface::setTable(int index)
{
    checkIndex(-2);
    checkIndex(index);
    lua_settable(L, index);
}

bool LuaInterface::getMetatable(int index)
{
    checkIndex(index);
    const bool found = lua_getmetatable(L, index) != 0;
    if (found)
        checkDepth();
    return found;
}

void LuaInterface::setMetatable(int index)
{
    checkIndex(-1);
    checkIndex(index);
    lua_setmetatable(L, index);
}

bool LuaInterface::isNil(int index)
{
    checkIndex(index);
    return lua_isnil(L, index);
}

bool LuaInterface::isBoolean(int index)
{
    checkIndex(index);
    return lua_isboolean(L, index);
}

bool LuaInterface::isNumber(int index)
{
    checkIndex(index);
    return lua_isnumber(L, index) != 0;
}

bool LuaInterface::isString(int index)
{
    checkIndex(index);
    return lua_isstring(L, index) != 0;
}

bool LuaInterface::isTable(int index)
{
    checkIndex(index);
    return lua_istable(L, index);
}

bool LuaInterface::isFunction(int index)
{
    checkIndex(index);
    return lua_isfunction(L, index);
}

bool LuaInterface::isCFunction(int index)
{
    checkIndex(index);
    return lua_iscfunction(L, index) != 0;
}

bool LuaInterface::isUserdata(int index)
{
    checkIndex(index);
    return lua_isuserdata(L, index) != 0;
}

bool LuaInterface::isLuaObject(int index)
{
    checkIndex(index);
    return objectBlock(L, index) != nullptr;
}

LuaObject** LuaInterface::objectBlock(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA)
        return nullptr;
    return userdataObjectBlock(state, index);
}

LuaObject** LuaInterface::userdataObjectBlock(lua_State* state, int index)
{
    // A file handle of the io library or a light userdata is not an object: only a block of
    // one pointer with one of our class metatables holds one.
    if (!lua_getmetatable(state, index))
        return nullptr;
    const bool ours = g_lua.m_objectMetatables.contains(lua_topointer(state, -1));
    lua_settop(state, -2);
    if (!ours || lua_objlen(state, index) != sizeof(LuaObject*))
        return nullptr;
    return static_cast<LuaObject**>(lua_touserdata(state, index));
}

bool LuaInterface::readNumberOrNil(int index, double& value)
{
    // Called for every number argument of every bound call, so a number takes one query.
    int isNumber = 0;
    value = lua_tonumberx(L, index, &isNumber);
    if (isNumber)
        return true;
    const int type = lua_type(L, index);
    if (type == LUA_TNONE) [[unlikely]]
        stdext::contract_failed("hasIndex(index)");
    value = 0;
    return type == LUA_TNIL;
}

bool LuaInterface::readObjectOrNil(int index, LuaObject*& object)
{
    const int type = lua_type(L, index);
    if (type == LUA_TNIL) {
        object = nullptr;
        return true;
    }
    if (type != LUA_TUSERDATA) {
        if (type == LUA_TNONE) [[unlikely]]
            stdext::contract_failed("hasIndex(index)");
        return false;
    }
    LuaObject** block = userdataObjectBlock(L, index);
    if (!block)
        return false;
    object = *block;
    return true;
}

bool LuaInterface::toBoolean(int index)
{
    checkIndex(index);
    return lua_toboolean(L, index) != 0;
}

long long LuaInterface::toInteger(int index)
{
    checkIndex(index);
    return lua_tointeger(L, index);
}

double LuaInterface::toNumber(int index)
{
    checkIndex(index);
    return lua_tonumber(L, index);
}

std::string LuaInterface::readString(int index)
{
    checkIndex(index);
    if (!lua_isstring(L, index))
        return std::string();
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

LuaObjectPtr LuaInterface::readObject(int index)
{
    checkIndex(index);
    LuaObject** block = objectBlock(L, index);
    return block ? LuaObjectPtr(*block) : nullptr;
}

const void* LuaInterface::toPointer(int index)
{
    checkIndex(index);
    return lua_topointer(L, index);
}

void LuaInterface::pushClassMetatable(LuaObject& object) { pushRef(classMetatableRef(object)); }

int LuaInterface::classMetatableRef(LuaObject& object) { return classEntry(object).metatableRef; }

const LuaInterface::ClassEntry& LuaInterface::classEntry(LuaObject& object)
{
    const std::type_info& type = typeid(object);
    if (const ClassEntry* entry = knownClassEntry(type))
        return *entry;
    return resolveClassEntry(object, type);
}

const LuaInterface::ClassEntry* LuaInterface::knownClassEntry(const std::type_info& type)
{
    const auto address = reinterpret_cast<std::uintptr_t>(&type);
    RecentClass& recent = m_recentClasses[(address >> 4) % kRecentClasses];
    if (recent.type == &type)
        return &recent.entry;
    auto byAddress = m_classEntriesByAddress.find(&type);
    if (byAddress == m_classEntriesByAddress.end()) {
        const auto it = m_classEntries.find(std::type_index(type));
        if (it == m_classEntries.end())
            return nullptr;
        byAddress = m_classEntriesByAddress.emplace(&type, it->second).first;
    }
    recent.type = &type;
    recent.entry = byAddress->second;
    return &recent.entry;
}

const LuaInterface::ClassEntry& LuaInterface::resolveClassEntry(LuaObject& object, const std::type_info& type)
{
    getGlobal(object.getClassName() + "_mt");
    ClassEntry entry;
    if (lua_istable(L, -1)) {
        const auto it = m_recordsByMetatable.find(lua_topointer(L, -1));
        if (it != m_recordsByMetatable.end()) {
            entry.record = it->second;
            // A second class with this metatable: what receiver caches learnt of it is void.
            if (entry.record->claim(type))
                ++m_receiverEpoch;
        }
    } else {
        // What a script put there in place of the class's metatable is no metatable.
        pop();
        pushNil();
    }
    entry.metatableRef = makeRef();
    m_classEntries.emplace(std::type_index(type), entry);
    return *knownClassEntry(type);
}

const void* LuaInterface::exclusiveMetatable(int index, LuaObject& object)
{
    if (!lua_getmetatable(L, index))
        return nullptr;
    const void* metatable = lua_topointer(L, -1);
    lua_settop(L, -2);
    const auto it = m_recordsByMetatable.find(metatable);
    if (it == m_recordsByMetatable.end())
        return nullptr;
    const std::type_info* owner = it->second->owner();
    return owner && *owner == typeid(object) ? metatable : nullptr;
}

bool LuaInterface::mayAnswerField(LuaObject& object, std::string_view key)
{
    const ClassEntry* entry = knownClassEntry(typeid(object));
    if (!entry) {
        // A class not pushed yet is looked up now, which needs one value of room.
        if (lua_gettop(L) >= kMaxFrameValues)
            return true;
        entry = &resolveClassEntry(object, typeid(object));
    }
    // A class that was never bound is for the full lookup to report.
    if (!entry->record)
        return true;
    if (object.getFieldsRef() != -1 && entry->record->fieldsEscaped())
        return true;
    return entry->record->mayAnswer(key);
}

void LuaInterface::setFunctionEnvironment(int envRef, int index)
{
    checkIndex(index);
    const int function = index < 0 ? getTop() + index + 1 : index;
    pushRef(envRef);
    lua_setfenv(L, function);
}

void LuaInterface::storeObjectField(LuaObject& object, const std::string& key)
{
    if (LuaClassRecord* record = classEntry(object).record)
        record->markObjectKey(key);
    if (object.getFieldsRef() == -1) {
        createTable();
        object.setFieldsTable(this, makeRef());
        // Every object of the class is pushed with this metatable: from now on its lookups look
        // at objects' own fields.
        pushClassMetatable(object);
        lua_pushlightuserdata(L, &kClassHasFieldsKey);
        pushBoolean(true);
        rawSet(-3);
        pop();
    }
    pushRef(object.getFieldsRef());
    insert(-2);
    setField(key);
    pop();
}

void LuaInterface::pushObjectFields(LuaObject& object)
{
    if (object.getFieldsRef() == -1) {
        pushNil();
        return;
    }
    // The script may write the table itself from now on.
    if (LuaClassRecord* record = classEntry(object).record)
        record->markFieldsEscaped();
    pushRef(object.getFieldsRef());
}

void LuaInterface::releaseFields(int fieldsRef)
{
    // After the state is closed the reference is simply forgotten: it died with the state.
    if (isInitialized())
        releaseRef(fieldsRef);
}

void LuaInterface::logCallbackFailure(const char* what) { g_logger.error(stdext::format("lua function callback failed: %s", what)); }

int LuaInterface::runCppFunction(lua_State* callState, LuaCppFunction* function)
{
    LuaStateSwitch stateSwitch(*this, callState);
    std::string error;
    {
        struct DepthGuard {
            int& depth;
            explicit DepthGuard(int& d)
                : depth(d)
            {
                ++depth;
            }
            ~DepthGuard() { --depth; }
        };
        try {
            int numRets;
            {
                DepthGuard guard(m_nativeCallDepth);
                numRets = (*function)(this);
            }
            stdext::require(numRets == stackSize(), "numRets == g_lua.stackSize()");
            return numRets;
        } catch (const std::exception& e) {
            // Raised only after the handler is left: a long jump out of it is undefined.
            error = e.what();
        } catch (...) {
            // Nothing may unwind through the Lua frames above: that ends the process.
            error = "unknown exception";
        }
    }
    pushCallFailure(error);
    return -1;
}

int LuaInterface::luaCppFunctionCallback(lua_State* state)
{
    auto** block = static_cast<LuaCppFunction**>(lua_touserdata(state, lua_upvalueindex(1)));
    stdext::require(block && *block, "funcPtr");
    const int numRets = g_lua.runCppFunction(state, *block);
    if (numRets < 0)
        return lua_error(state);
    return numRets;
}

int LuaInterface::luaCollectCppFunction(lua_State* state)
{
    auto** block = static_cast<LuaCppFunction**>(lua_touserdata(state, 1));
    stdext::require(block != nullptr, "funcPtr");
    if (*block) {
        delete *block;
        *block = nullptr;
        --g_lua.m_totalFuncRefs;
    }
    return 0;
}

int LuaInterface::luaErrorHandler(lua_State* state)
{
    LuaStateSwitch stateSwitch(g_lua, state);
    std::string error = g_lua.popStdString();
    if (error.find("stack traceback:") == std::string::npos)
        error = g_lua.buildTraceback(error, 1);
    g_lua.pushStdString(error);
    return 1;
}

// dofile, loadfile and require's searcher load through the resource manager. The load runs in a
// nested function so its native objects are gone before an error is raised here.
namespace {

bool loadScriptFromStack(lua_State* state, std::string& error)
{
    LuaStateSwitch stateSwitch(g_lua, state);
    try {
        const std::string fileName = g_lua.popStdString();
        g_lua.loadScriptFile(fileName);
        return true;
    } catch (const stdext::exception& e) {
        error = e.what();
    }
    return false;
}

// Leaves the chunk on the stack, or the failure text and false.
bool loadNamedScript(lua_State* state)
{
    std::string error;
    if (loadScriptFromStack(state, error))
        return true;
    lua_pushlstring(state, error.data(), error.size());
    return false;
}

} // namespace

int LuaInterface::luaScriptDofile(lua_State* state)
{
    lua_settop(state, 1);
    if (!loadNamedScript(state))
        return lua_error(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state);
}

int LuaInterface::luaScriptLoadfile(lua_State* state)
{
    lua_settop(state, 1);
    if (!loadNamedScript(state))
        return lua_error(state);
    return 1;
}

int LuaInterface::luaScriptLoader(lua_State* state)
{
    lua_settop(state, 1);
    if (!loadNamedScript(state)) {
        std::string text = std::string("\n\t") + lua_tostring(state, -1);
        lua_pop(state, 1);
        lua_pushlstring(state, text.data(), text.size());
    }
    return 1;
}

int LuaInterface::luaScriptDofiles(lua_State* state)
{
    LuaStateSwitch stateSwitch(g_lua, state);
    std::string contains;
    bool recursive = false;
    if (g_lua.getTop() > 2)
        contains = g_lua.popStdString();
    if (g_lua.getTop() > 1)
        recursive = g_lua.popBool();
    const std::string directory = g_lua.popStdString();
    g_lua.loadScriptsInDirectory(directory, recursive, contains);
    return 0;
}

namespace {

// Runs the getter below the object; leaves its one result. Native objects live only in here:
// the caller may raise Lua errors.
void callGetter(lua_State* state)
{
    LuaStateSwitch stateSwitch(g_lua, state);
    try {
        g_lua.callHandlers(1, 1);
    } catch (const std::exception& e) {
        // callHandlers reports what Lua raises; this is the native side running out (memory).
        g_logger.error(stdext::format("protected lua call failed: %s", e.what()));
        lua_settop(state, 0);
        lua_pushnil(state);
    }
}

} // namespace

int LuaInterface::luaObjectCallGetter(lua_State* state)
{
    // getter, object
    lua_settop(state, 2);
    callGetter(state);
    return 1;
}

int LuaInterface::luaObjectFields(lua_State* state)
{
    LuaObject** block = objectBlock(state, 1);
    lua_settop(state, 0);
    if (block && *block && (*block)->getFieldsRef() != -1)
        lua_rawgeti(state, LUA_REGISTRYINDEX, (*block)->getFieldsRef());
    else
        lua_pushnil(state);
    return 1;
}

int LuaInterface::luaObjectSetEvent(LuaInterface* lua)
{
    // userdata, key, value
    LuaObjectPtr object = lua->readObject(-3);
    if (!object)
        throw stdext::exception("attempt to index a value that is not a script object");
    const std::string key = lua->readString(-2);
    lua->remove(-2);
    lua->insert(-2);

    // value, userdata
    lua->getMetatable(-1);
    lua->getField("fieldmethods");
    lua->remove(-2);
    if (lua->isTable()) {
        lua->getField("set_" + key);
        lua->remove(-2);
    }
    if (!lua->isNil()) {
        // setter, userdata, value
        lua->insert(-3);
        lua->insert(-2);
        lua->callHandlers(2, 0);
        return 0;
    }

    lua->pop(2);
    lua->storeObjectField(*object, key);
    return 0;
}

int LuaInterface::luaClassTableWrite(lua_State* state)
{
    // table, key, value
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_settop(state, 3);
    auto* record = static_cast<LuaClassRecord*>(lua_touserdata(state, lua_upvalueindex(1)));
    const bool getters = lua_toboolean(state, lua_upvalueindex(2)) != 0;
    // The lookup reads only names: a key of another kind never answers.
    if (record && lua_type(state, 2) == LUA_TSTRING && !lua_isnil(state, 3)) {
        std::size_t length = 0;
        const char* text = lua_tolstring(state, 2, &length);
        std::string_view key(text, length);
        if (!getters || key.starts_with("get_")) {
            try {
                record->markClassKey(getters ? key.substr(4) : key);
            } catch (...) {
                // Out of memory: the name cannot be kept, so every name is taken as answered.
                record->markEveryKey();
            }
        }
    }
    lua_rawset(state, 1);
    return 0;
}

int LuaInterface::luaObjectEqualEvent(LuaInterface* lua)
{
    bool equal = false;
    if (lua->isLuaObject(-1) && lua->isLuaObject(-2)) {
        void* second = lua->popUserdata();
        void* first = lua->popUserdata();
        stdext::require(first && second, "objPtr1 && objPtr2");
        equal = *static_cast<LuaObject**>(first) == *static_cast<LuaObject**>(second);
    } else {
        lua->pop(2);
    }
    lua->pushBoolean(equal);
    return 1;
}

int LuaInterface::luaObjectCollectEvent(lua_State* state)
{
    // The block's memory may go to another userdata once this returns.
    g_lua.m_checkedBlock = nullptr;
    LuaObject** block = objectBlock(state, 1);
    if (block && *block) {
        LuaObject* object = *block;
        *block = nullptr;
        --g_lua.m_totalObjRefs;
        // The last reference may destroy the object, whose fields are released through g_lua:
        // that has to act on the thread collecting.
        LuaStateSwitch stateSwitch(g_lua, state);
        object->dec_ref();
    }
    return 0;
}

void LuaInterface::checkDepth()
{
    if (lua_gettop(L) > kMaxFrameValues) [[unlikely]]
        stdext::contract_failed("getTop() <= 20");
}

void LuaInterface::checkIndex(int index, const char* expression)
{
    if (!hasIndex(index)) [[unlikely]]
        stdext::contract_failed(expression);
}

void LuaInterface::checkTableOrUserdata(int index)
{
    checkIndex(index);
    if (!lua_istable(L, index) && !lua_isuserdata(L, index)) [[unlikely]]
        stdext::contract_failed("isUserdata(index) || isTable(index)");
}
