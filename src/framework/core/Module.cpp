/*
 * Turns a descriptor node into a piece of Lua code that can be loaded, unloaded and reloaded.
 * discover() has to fill the lists first; load() then brings up the dependencies, runs the scripts
 * in order and the on-load code, and finally starts the load-later modules. unload() runs the
 * on-unload code and empties the sandbox table, which load() and unload() also enter in and take
 * out of package.loaded. The Lua work goes through the g_lua stack, so the helpers rely on what
 * the previous call left on its top.
 */
#include "framework/core/Module.h"

#include "framework/stdext/check.h"
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/core/ModuleManager.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaInterface.h"

#include <exception>

namespace {

// A compiled chunk takes the environment of the Lua thread that compiles it, which is not the
// switched main thread when the load was started from a coroutine: the module's code is given
// its sandbox outright. Expects the function on the stack top and leaves it there.
void giveEnvironment(int envRef) { g_lua.setFunctionEnvironment(envRef); }

// Runs the function on the stack top with no arguments and no results.
void runChunk(bool sandboxed, int envRef)
{
    if (sandboxed)
        giveEnvironment(envRef);
    g_lua.protectedCall(0, 0);
}

// Runs descriptor code ({chunk name, code}); empty code is no code.
void runFunction(const std::pair<std::string, std::string>& function, bool sandboxed, int envRef)
{
    if (function.second.empty())
        return;
    g_lua.loadChunk(function.second, function.first);
    runChunk(sandboxed, envRef);
}

// Makes the sandbox the main thread's global environment for a scope; the real globals come back
// at its end, also when the scope is left by an exception.
class SandboxScope {
public:
    SandboxScope(bool sandboxed, int envRef)
        : m_active(sandboxed)
    {
        if (m_active)
            g_lua.switchEnvironment(envRef);
    }
    ~SandboxScope()
    {
        if (m_active)
            g_lua.switchEnvironment(g_lua.getGlobalsRef());
    }
    // A copy's destructor would bring the real globals back while the first scope is still open.
    SandboxScope(const SandboxScope&) = delete;
    SandboxScope& operator=(const SandboxScope&) = delete;

private:
    bool m_active;
};

// A missing tag gives an empty list, the same as a tag without children. With resolvePaths, an
// entry is resolved against the source of the list's own node, so scripts can be named relative to
// their descriptor.
std::vector<std::string> readList(const KSMLNodePtr& moduleNode, const std::string& tag, bool resolvePaths)
{
    std::vector<std::string> list;
    const KSMLNodePtr node = moduleNode->findChild(tag);
    if (!node)
        return list;
    for (const KSMLNodePtr& item : node->children()) {
        std::string value = item->value<std::string>();
        list.push_back(resolvePaths ? stdext::resolve_path(value, node->source()) : std::move(value));
    }
    return list;
}

bool readBool(const KSMLNodePtr& moduleNode, const std::string& tag, bool def)
{
    const KSMLNodePtr node = moduleNode->findChild(tag);
    return node ? node->value<bool>() : def;
}

// {chunk name, code}; the chunk name is what Lua error messages show.
std::pair<std::string, std::string> readFunction(const KSMLNodePtr& moduleNode, const std::string& tag)
{
    const KSMLNodePtr node = moduleNode->findChild(tag);
    if (!node)
        return {};
    // The leading "@" tells Lua that the name is a source name to show as it stands. A source
    // "/a/a.egx" with the tag "@onLoad" gives "@/a/a.egx:[@onLoad]".
    std::string chunkName = "@";
    chunkName.append(node->source()).append(":[").append(node->tag()).append("]");
    return { std::move(chunkName), node->value<std::string>() };
}

} // namespace

Module::Module(const std::string& name)
    : m_name(name)
{
    stdext::require(g_lua.isInitialized(), "g_lua.isInitialized()");
    // The first table is the sandbox, the second its metatable. With __index set to the real
    // globals, a name the sandbox lacks is read from there, while an assignment stays inside: "x =
    // 1" in sandboxed code leaves the global x alone.
    g_lua.createTable();
    g_lua.createTable();
    g_lua.pushRef(g_lua.getGlobalsRef());
    g_lua.setField("__index");
    g_lua.setMetatable();
    m_sandboxEnv = g_lua.makeRef();
}

Module::~Module()
{
    // After the state is closed the reference died with it.
    if (g_lua.isInitialized())
        g_lua.releaseRef(m_sandboxEnv);
}

void Module::discover(const KSMLNodePtr& moduleNode)
{
    std::string description = moduleNode->valueOr("description", "none");
    std::string author = moduleNode->valueOr("author", "none");
    std::string website = moduleNode->valueOr("website", "none");
    std::string version = moduleNode->valueOr("version", "none");
    const bool autoLoad = readBool(moduleNode, "autoload", false);
    // A descriptor without the tag makes the module reloadable, though the field starts as false:
    // canReload() and canUnload() refuse until a descriptor was read.
    const bool reloadable = readBool(moduleNode, "reloadable", true);
    const bool sandboxed = readBool(moduleNode, "sandboxed", false);
    const KSMLNodePtr priorityNode = moduleNode->findChild("autoload-priority");
    const int autoLoadPriority = priorityNode ? priorityNode->value<int>() : 9999;
    std::vector<std::string> dependencies = readList(moduleNode, "dependencies", false);
    std::vector<std::string> scripts = readList(moduleNode, "scripts", true);
    std::vector<std::string> loadLater = readList(moduleNode, "load-later", false);
    auto onLoad = readFunction(moduleNode, "@onLoad");
    auto onUnload = readFunction(moduleNode, "@onUnload");

    m_description = std::move(description);
    m_author = std::move(author);
    m_website = std::move(website);
    m_version = std::move(version);
    m_autoLoad = autoLoad;
    m_reloadable = reloadable;
    m_sandboxed = sandboxed;
    m_autoLoadPriority = autoLoadPriority;
    m_dependencies = std::move(dependencies);
    m_scripts = std::move(scripts);
    m_loadLaterModules = std::move(loadLater);
    m_onLoadFunc = std::move(onLoad);
    m_onUnloadFunc = std::move(onUnload);
}

bool Module::load()
{
    if (m_loaded)
        return true;

    // A script may drop the manager's reference (or re-read this descriptor, which replaces the
    // lists) while the load runs: the load works on its own copies.
    const ModulePtr self(this);
    const std::vector<std::string> scripts = m_scripts;
    const std::vector<std::string> loadLater = m_loadLaterModules;
    const auto onLoad = m_onLoadFunc;
    const bool sandboxed = m_sandboxed;

    g_clock.update();
    const int64_t startTime = g_clock.millis();

    // Entered before any script runs, so code that looks this module up in package.loaded during
    // the load already finds the sandbox table. A failure takes the entry out again.
    setPackageLoaded(true);

    std::string error;
    bool failed = false;
    try {
        // Loaded before the scope below opens. The scope of a sandboxed dependency ends by
        // switching to the real globals, not to the environment before it, and would end this
        // module's sandbox early.
        loadDependencies();

        SandboxScope sandbox(sandboxed, m_sandboxEnv);
        for (const std::string& script : scripts) {
            g_lua.loadScriptFile(script);
            runChunk(sandboxed, m_sandboxEnv);
        }
        runFunction(onLoad, sandboxed, m_sandboxEnv);
    } catch (const std::exception& e) {
        error = e.what();
        failed = true;
    }
    // The scope was left before the handler ran, so the cleanup and the log call work with the
    // real globals current.
    if (failed) {
        setPackageLoaded(false);
        g_logger.error(stdext::format("Unable to load module '%s': %s", m_name, error));
        return false;
    }

    m_loaded = true;
    g_clock.update();
    g_logger.debug(stdext::format("Loaded module '%s' in %d ms", m_name, static_cast<int>(g_clock.millis() - startTime)));
    g_modules.updateModuleLoadOrder(self);

    // These start only once m_loaded is set, so two modules may name each other here: A loads B, B
    // finds A loaded and skips it. A missing or failing one is logged but does not undo this load.
    for (const std::string& laterName : loadLater) {
        const ModulePtr later = g_modules.getModule(laterName);
        if (!later)
            g_logger.error(stdext::format("Unable to find module '%s' required by '%s'", laterName, m_name));
        else if (!later->isLoaded())
            later->load();
    }
    return true;
}

void Module::loadDependencies()
{
    // A copy: a dependency's scripts may re-read this module's descriptor.
    const std::vector<std::string> dependencies = m_dependencies;
    for (const std::string& name : dependencies) {
        if (name == m_name)
            stdext::throw_exception("cannot depend on itself");
        const ModulePtr dependency = g_modules.getModule(name);
        if (!dependency)
            stdext::throw_exception(stdext::format("dependency '%s' was not found", name));
        // m_loaded is still false during a load, so without this test A needing B and B needing A
        // would load each other without end. It is made before the dependency runs any code.
        if (dependency->hasDependency(m_name, true))
            stdext::throw_exception(stdext::format("dependency '%s' is recursively depending on itself", name));
        // The dependency has logged its own error by then. If A needs B and B needs an unknown C,
        // B's failure is logged first, then A's, which names B.
        if (!dependency->isLoaded() && !dependency->load())
            stdext::throw_exception(stdext::format("dependency '%s' has failed to load", name));
    }
}

void Module::unload()
{
    if (!m_loaded)
        return;

    // Guards against the same as in load(): the on-unload code may drop the last other reference
    // or have the descriptor read again.
    const ModulePtr self(this);
    const auto onUnload = m_onUnloadFunc;
    const bool sandboxed = m_sandboxed;

    std::string error;
    bool failed = false;
    try {
        SandboxScope sandbox(sandboxed, m_sandboxEnv);
        runFunction(onUnload, sandboxed, m_sandboxEnv);
    } catch (const std::exception& e) {
        error = e.what();
        failed = true;
    }
    // An error in the on-unload code is only logged; the module still ends up unloaded.
    if (failed)
        g_logger.error(stdext::format("Unable to unload module '%s': %s", m_name, error));

    // Done after the on-unload code, which may still need the module's values. The table is
    // emptied in place, so m_sandboxEnv stays valid for the next load.
    g_lua.pushRef(m_sandboxEnv);
    g_lua.emptyTable();
    g_lua.pop();
    setPackageLoaded(false);

    m_loaded = false;
    g_modules.updateModuleLoadOrder(self);
}

// A module that is not loaded is simply loaded. Neither canReload() nor the descriptor is
// consulted here, so the lists of the last discover() are used.
bool Module::reload()
{
    unload();
    return load();
}

bool Module::hasLoadedDependents()
{
    for (const ModulePtr& module : g_modules.getModules()) {
        if (module->isLoaded() && module->hasDependency(m_name))
            return true;
    }
    return false;
}

bool Module::hasDependency(const std::string& name, bool recursive)
{
    if (!recursive) {
        for (const std::string& dependency : m_dependencies) {
            if (dependency == name)
                return true;
        }
        return false;
    }
    std::set<const Module*> visited;
    return hasDependency(name, visited);
}

// Compares the direct names first, so a name the manager does not know can still match, then
// descends. With A needing B and B needing A, a search from A for "X" visits A, B, then A again,
// which answers false and ends it.
bool Module::hasDependency(const std::string& name, std::set<const Module*>& visited)
{
    if (!visited.insert(this).second)
        return false;
    for (const std::string& dependency : m_dependencies) {
        if (dependency == name)
            return true;
    }
    for (const std::string& dependency : m_dependencies) {
        const ModulePtr module = g_modules.getModule(dependency);
        if (module && module->hasDependency(name, visited))
            return true;
    }
    return false;
}

int Module::getSandbox(LuaInterface* lua)
{
    lua->pushRef(m_sandboxEnv);
    return 1;
}

void Module::setPackageLoaded(bool loaded)
{
    // package.loaded of the real globals, whatever environment is current.
    g_lua.pushRef(g_lua.getGlobalsRef());
    g_lua.getField("package");
    g_lua.remove(-2);
    if (g_lua.isTable()) {
        g_lua.getField("loaded");
        g_lua.remove(-2);
    }
    // Exactly one value is on the stack here: package.loaded, or whatever was found in place of a
    // table, which is popped and nothing is recorded.
    if (!g_lua.isTable()) {
        g_lua.pop();
        return;
    }
    // Setting the field to nil removes the entry.
    if (loaded)
        g_lua.pushRef(m_sandboxEnv);
    else
        g_lua.pushNil();
    g_lua.setField(m_name);
    g_lua.pop();
}
