#pragma once

#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class Module;
using ModulePtr = stdext::shared_object_ptr<Module>;

// One folder of Lua code in the data directory, described by its ".egx" descriptor. The sandbox
// table exists for the module's whole life (its metatable reads through to the real globals) and
// is only emptied on unload, so a reloaded sandboxed module starts from nothing. Main thread
// only; needs a live Lua state from construction to destruction.
class Module : public LuaObject {
public:
    explicit Module(const std::string& name);
    ~Module() override;

    bool load();
    void unload();
    bool reload();

    bool canUnload() { return m_loaded && m_reloadable && !hasLoadedDependents(); }
    bool canReload() { return m_reloadable && !hasLoadedDependents(); }
    // Direct dependents only.
    bool hasLoadedDependents();
    // With recursive, the dependencies the manager knows are searched as well, each once, so a
    // cycle among them ends the search instead of recursing forever.
    bool hasDependency(const std::string& name, bool recursive = false);

    // Pushes the sandbox table; one result.
    int getSandbox(LuaInterface* lua);

    bool isLoaded() const { return m_loaded; }
    bool isAutoLoad() const { return m_autoLoad; }
    bool isReloadable() const { return m_reloadable; }
    bool isSandboxed() const { return m_sandboxed; }
    int getAutoLoadPriority() const { return m_autoLoadPriority; }
    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getWebsite() const { return m_website; }
    const std::string& getVersion() const { return m_version; }
    const std::vector<std::string>& getDependencies() const { return m_dependencies; }
    const std::vector<std::string>& getScripts() const { return m_scripts; }
    const std::vector<std::string>& getLoadLaterModules() const { return m_loadLaterModules; }

    // Reads the descriptor's "Module" node. Everything is read before anything is kept, so a
    // descriptor that fails part-way leaves the module as it was; a re-read descriptor replaces
    // the lists instead of adding to them.
    void discover(const KSMLNodePtr& moduleNode);

private:
    bool hasDependency(const std::string& name, std::set<const Module*>& visited);
    // Fails by exception; load() undoes what a failure leaves.
    void loadDependencies();
    // package.loaded[name] is the sandbox table while the module is loaded, for every module.
    void setPackageLoaded(bool loaded);

    bool m_loaded = false;
    bool m_autoLoad = false;
    bool m_reloadable = false;
    bool m_sandboxed = false;
    int m_autoLoadPriority = 0;
    int m_sandboxEnv = -1;
    // {chunk name, code}
    std::pair<std::string, std::string> m_onLoadFunc;
    std::pair<std::string, std::string> m_onUnloadFunc;
    std::string m_name;
    std::string m_description;
    std::string m_author;
    std::string m_website;
    std::string m_version;
    std::vector<std::string> m_dependencies;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_loadLaterModules;
};
