#pragma once

#include "framework/stdext/check.h"
#include "framework/luaengine/LuaObject.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;
class LuaClassRecord;

namespace luabinder {
class NativeCall;
}

// The one Lua state of the client and the only path by which native code touches it. Everything
// here runs on the main thread.
//
// Stack operations act on the Lua thread of the running native call: the main thread, or the
// coroutine whose script called into native code. Pushes keep the frame at 20 values or fewer,
// the slots Lua guarantees a native function; both that and the index checks are contracts of
// native code, and breaking one stops the program.
class LuaInterface : public LuaFieldStore {
public:
    LuaInterface();
    ~LuaInterface();
    LuaInterface(const LuaInterface&) = delete;
    LuaInterface& operator=(const LuaInterface&) = delete;

    void init();
    void terminate();
    void collectGarbage();
    bool isInitialized() const { return m_state != nullptr; }

    // Registration of what scripts see.
    void declareSingleton(const std::string& name);
    void declareClass(const std::string& className, const std::string& baseClass);
    void setTableFunction(const std::string& table, const std::string& field, const LuaCppFunction& function);
    void setGlobalFunction(const std::string& name, const LuaCppFunction& function);
    void pushCppCallable(const LuaCppFunction& function);
    // Stores the function on the stack top in the global table (a class or a singleton) under the
    // field, and pops it.
    void storeTableFunction(const std::string& table, const std::string& field);

    // What the binder's generated entries (luabinder/NativeEntry.h) are made of: a userdata block
    // of `size` bytes for a binding's data, pushed; then, once the data is in it, the Lua function
    // running `entry` in its place, with the block as upvalue and `destroy` run on the data when
    // Lua collects it. Such a function counts among the native-function references.
    void* pushBindingBlock(std::size_t size);
    void finishBinding(void (*destroy)(void*), int (*entry)(lua_State*));
    // The data of a binding's block, which follows a header of one pointer.
    static void* bindingData(void* block)
    {
        if (!block) [[unlikely]]
            stdext::contract_failed("funcPtr");
        return static_cast<char*>(block) + sizeof(void*);
    }
    // A failed native call: the frame emptied and "C++ call failed: " with the text and a
    // traceback pushed, for the entry to raise.
    void pushCallFailure(const std::string& error);
    // The metatable of the object userdata at the index when every userdata with it holds an
    // object of that object's dynamic class; null otherwise.
    const void* exclusiveMetatable(int index, LuaObject& object);

    // The binder's registration templates, defined in "framework/luaengine/luabinder/luabinder.h"
    // which only binding code includes. Each turns a native function, a singleton's member, a
    // class member or a callable object into a Lua function stored under an owner and a name; the
    // owner's table must exist before (declareSingleton, exposeClass).
    //
    // A global function from a callable object (a lambda) or a plain function pointer.
    template <class F> void exposeGlobalFunction(const std::string& name, const F& function);
    // tableName.field(...) calls member on instance, a global object that outlives the state.
    template <class M, class T> void exposeSingletonMethod(const std::string& tableName, const std::string& field, M member, T* instance);
    // Declares T to scripts under its class name, looking up in Base's tables what T's lack.
    template <class T, class Base> void exposeClass();
    // T.field(...) without an object: a callable object or a plain function pointer.
    template <class T, class F> void exposeClassStatic(const std::string& field, const F& function);
    // object:field(...) in T's table. The member may be declared by a base of T; it then takes any
    // object of that base. A member int (C::*)(LuaInterface*) works on the Lua stack itself.
    template <class T, class M> void exposeClassMethod(const std::string& field, M member);

    // Each leaves its result on the stack; failures are exceptions.
    void loadScriptFile(const std::string& fileName);
    void loadChunk(const std::string& text, const std::string& chunkName = "");
    void compileFunction(const std::string& text, const std::string& chunkName = "");
    void evalExpression(const std::string& text, const std::string& chunkName = "");
    // Raises Lua errors, so it needs a running Lua call around it (it is the body of dofiles).
    void loadScriptsInDirectory(const std::string& dir, bool recursive = false, const std::string& contains = "");

    // Calls the function below the arguments; -1 results means as many as it returns.
    int protectedCall(int numArgs = 0, int numRets = -1);
    // Calls a handler value (nil, a function or a table of functions) below the arguments;
    // never throws.
    int callHandlers(int numArgs = 0, int numRets = -1);
    // R is void or int (the number of results left on the stack). Defined in LuaCallbacks.h.
    template <typename R = void, typename... T> R callGlobalHandler(std::string_view global, std::string_view field, const T&... args);

    std::string buildTraceback(const std::string& message = "", int level = 0);
    std::string describeCallStack();
    std::string sourceLocation(int level = 0);
    std::string currentSourceDir();
    // Pops the function on the stack top.
    std::string functionSourceDir();
    std::string typeNameAt(int index = -1);

    // Globals go through the environment current at the time, which module sandboxes switch.
    void getGlobal(const std::string& key);
    void setGlobal(const std::string& key);
    // Pushes global[field], nil for a global that is neither a table nor a userdata.
    void readGlobalField(std::string_view global, std::string_view field);
    // The same, but pushes nothing and answers false when that value is nil.
    bool pushGlobalHandler(std::string_view global, std::string_view field);
    void readField(const std::string& key);
    void writeField(const std::string& key, int index = -2);
    void emptyTable(int index = -1);
    void switchEnvironment(int ref);
    // Gives the function at the index the table behind the reference as its environment.
    void setFunctionEnvironment(int envRef, int index = -1);
    int getGlobalsRef() const { return m_globalsRef; }

    // Registry references: nil gets -1; only references 0 and above are ever released.
    int makeRef();
    void pushRef(int ref);
    void releaseRef(int ref);
    int makeWeakRef();
    void pushWeakRef(int id);

    int getTop();
    int stackSize() { return getTop(); }
    bool hasIndex(int index);
    void insert(int index);
    void remove(int index);
    void clearStack();
    // Exactly count values: surplus ones are dropped from the top, missing ones are nil.
    void fitStack(int count);
    bool next(int index = -2);

    void popValues(int n = 1);
    void pop(int n = 1) { popValues(n); }
    int popInt();
    double popDouble();
    bool popBool();
    std::string popStdString();
    void* popUserdata();
    LuaObjectPtr popObject();

    void pushNil();
    void pushInteger(long long value);
    void pushDouble(double value);
    void pushBoolean(bool value);
    void pushCString(const char* text);
    void pushStdString(const std::string& text);
    void pushString(std::string_view text);
    void pushCopy(int index = -1);
    void pushCFunction(int (*function)(lua_State*));
    void pushLuaObject(const LuaObjectPtr& object) { pushLuaObject(object.get()); }
    // The userdata takes its own reference; the caller keeps its.
    void pushLuaObject(LuaObject* object);
    void createTable(int arraySize = 0, int recordSize = 0);

    void getField(const std::string& key, int index = -1);
    void setField(const std::string& key, int index = -2);
    void rawGeti(int n, int index = -1);
    void rawSeti(int n, int index = -2);
    void rawSet(int index = -3);
    void setTable(int index = -3);
    bool getMetatable(int index = -1);
    void setMetatable(int index = -2);

    bool isNil(int index = -1);
    bool isBoolean(int index = -1);
    bool isNumber(int index = -1);
    bool isString(int index = -1);
    bool isTable(int index = -1);
    bool isFunction(int index = -1);
    bool isCFunction(int index = -1);
    bool isUserdata(int index = -1);
    bool isLuaObject(int index = -1);

    bool toBoolean(int index = -1);
    long long toInteger(int index = -1);
    double toNumber(int index = -1);
    std::string readString(int index = -1);
    LuaObjectPtr readObject(int index = -1);
    // The two readings every bound call makes, each in one step: a number (or a text Lua reads as
    // one) or nil as 0; and one of our objects (null once collected) or nil as null. False when
    // the value is something else.
    bool readNumberOrNil(int index, double& value);
    bool readObjectOrNil(int index, LuaObject*& object);
    const void* toPointer(int index = -1);

    // Reads the stack top as T, pops it, and raises LuaBadValueCastException when it does not
    // fit (the value then stays). These two are defined with the conversions, in
    // luavaluecasts.h.
    template <class T> T popAs();
    // The same reading of the value at the index, which stays where it is; readAs reads into a
    // value the caller holds.
    template <class T> T getAs(int index);
    template <class T> void readAs(int index, T& value);
    template <typename... T> int pushValues(const T&... args);

    // The Lua thread the stack operations act on, and the main one.
    lua_State* getLuaState() const { return L; }
    lua_State* getMainState() const { return m_state; }

    int getNativeCallDepth() const { return m_nativeCallDepth; }
    int getTotalObjectRefs() const { return m_totalObjRefs; }
    int getTotalFunctionRefs() const { return m_totalFuncRefs; }

    // Pushes the metatable of the object's dynamic class: the class name's "_mt" global, looked
    // up once per class and cached, so a script replacing it later does not affect that class.
    void pushClassMetatable(LuaObject& object);
    int classMetatableRef(LuaObject& object);
    // Whether reading the key on the object may give anything but nil: a field of that name was
    // once stored on an object of its class, or a getter or a method of that name in its class
    // chain (the marks of LuaClassRecord, kept as those tables are written). False lets a callback
    // that no script handles be skipped without the object ever reaching Lua.
    bool mayAnswerField(LuaObject& object, std::string_view key);
    // The object's own fields: fields[key] = the stack top, popped; and the table itself, or nil
    // while the object has none.
    void storeObjectField(LuaObject& object, const std::string& key);
    void pushObjectFields(LuaObject& object);
    void releaseFields(int fieldsRef) override;

    // Logs a failed native callback made from a Lua function.
    void logCallbackFailure(const char* what);

private:
    void openState();
    void closeState();

    // Runs a native callable for Lua. Returns its result count, or -1 after pushing the error
    // text, which the caller raises with no native object left alive in its frame.
    int runCppFunction(lua_State* callState, LuaCppFunction* function);

    // Raw Lua entries; each raises errors only from a frame that holds no native object.
    static int luaCppFunctionCallback(lua_State* state);
    static int luaCollectCppFunction(lua_State* state);
    static int luaErrorHandler(lua_State* state);
    static int luaScriptDofile(lua_State* state);
    static int luaScriptDofiles(lua_State* state);
    static int luaScriptLoadfile(lua_State* state);
    static int luaScriptLoader(lua_State* state);

    // Metamethods of object userdata. The lookup ("__index") is Lua code made per class, which
    // asks the first two for what only native code knows; collection is a raw entry too, as
    // every object passes it. Assignments and comparisons run through the native entry like
    // bound functions.
    static int luaObjectFields(lua_State* state);
    static int luaObjectCallGetter(lua_State* state);
    static int luaObjectCollectEvent(lua_State* state);
    static int luaObjectSetEvent(LuaInterface* lua);
    static int luaObjectEqualEvent(LuaInterface* lua);
    // __newindex of the class tables and of their getters tables: marks the name, then stores.
    static int luaClassTableWrite(lua_State* state);
    static int luaCollectBinding(lua_State* state);
    // Our object in the userdata at the index: null for any other value.
    static LuaObject** objectBlock(lua_State* state, int index);
    static LuaObject** userdataObjectBlock(lua_State* state, int index);

    // Pushes the Lua string of the name; a name asked for again under the same address comes
    // from a registry reference instead of being hashed and interned anew.
    void pushKey(std::string_view key);

    void checkDepth();
    void checkIndex(int index, const char* expression = "hasIndex(index)");
    void checkTableOrUserdata(int index);

    // The thread of the running call; equal to m_state outside of any call from a coroutine.
    lua_State* L = nullptr;
    lua_State* m_state = nullptr;
    int m_weakValuesRef = -1;
    int m_nativeCallDepth = 0;
    int m_totalObjRefs = 0;
    int m_totalFuncRefs = 0;
    int m_globalsRef = -1;
    int m_lastWeakId = 0;
    // The function that makes a class's lookup.
    int m_indexFactoryRef = -1;
    // A class as its objects are pushed: its metatable's reference, and the record of that
    // metatable (null for a table a script put in place of the class's metatable).
    struct ClassEntry {
        int metatableRef = -1;
        LuaClassRecord* record = nullptr;
    };
    const ClassEntry& classEntry(LuaObject& object);
    // The entry of a class already pushed, or null; touches nothing of Lua.
    const ClassEntry* knownClassEntry(const std::type_info& type);
    const ClassEntry& resolveClassEntry(LuaObject& object, const std::type_info& type);
    // The record of the class table or getters table at the index: null for nil, and for a table
    // of no declared class, which `unseen` then tells.
    LuaClassRecord* recordOfTable(int index, bool& unseen);

    // Class entries by type: a few recent types by the type_info's address, then the address in
    // full (a hash of one pointer), then the type itself, which also finds a class whose
    // type_info exists twice.
    struct RecentClass {
        const std::type_info* type = nullptr;
        ClassEntry entry;
    };
    static constexpr std::size_t kRecentClasses = 16;
    RecentClass m_recentClasses[kRecentClasses];
    std::unordered_map<const std::type_info*, ClassEntry> m_classEntriesByAddress;
    std::unordered_map<std::type_index, ClassEntry> m_classEntries;
    // Every metatable a class declaration made: what tells our objects from other userdata.
    std::unordered_set<const void*> m_objectMetatables;
    // The records of the declared classes, by their metatable and by their class and getters
    // tables.
    std::vector<std::unique_ptr<LuaClassRecord>> m_classRecords;
    std::unordered_map<const void*, LuaClassRecord*> m_recordsByMetatable;
    std::unordered_map<const void*, LuaClassRecord*> m_recordsByTable;
    // The metatable every binding block shares.
    int m_bindingMetatableRef = -1;
    // Moves on whenever what the binders' receiver caches learnt may no longer hold.
    unsigned m_receiverEpoch = 1;
    // The last userdata a receiver cache took that was seen to be an object's block by its size;
    // forgotten whenever an object's userdata is collected, which may free its memory for
    // another.
    const void* m_checkedBlock = nullptr;
    // The names pushKey keeps, direct-mapped by their address; each entry holds a reference to
    // the interned string.
    struct KeyEntry {
        const char* data = nullptr;
        std::string text;
        int ref = -1;
    };
    static constexpr std::size_t kKeyEntries = 32;
    KeyEntry m_keys[kKeyEntries];
    // The text of the native exception a generated entry caught, until it raises it.
    std::string m_callFailure;

    friend class LuaStateSwitch;
    friend class luabinder::NativeCall;
    friend class LuaInterfaceTestAccess;
};

extern LuaInterface g_lua;
