#pragma once

#include "framework/core/Module.h"

#include <deque>
#include <map>
#include <string>

// Finds the module descriptors one folder below the root of the virtual file system and keeps
// every known module in load order: loaded modules at the front, the most recently loaded first,
// the others at the back. Main thread only.
class ModuleManager {
public:
    void discoverModules();
    // Loads the auto-load modules of the last discovery up to the given priority, lowest first.
    void autoLoadModules(int maxPriority);
    // The module of the descriptor file, or null when the descriptor cannot be read.
    ModulePtr discoverModule(const std::string& moduleFile);
    // A module that must load: when it cannot, the program ends.
    bool ensureModuleLoaded(const std::string& moduleName);
    void unloadModules();
    void reloadModules();
    // Forgets every module and the auto-load table (after unloadModules, at de-initialisation).
    void clear();

    ModulePtr getModule(const std::string& moduleName);
    std::deque<ModulePtr> getModules() { return m_modules; }

    void updateModuleLoadOrder(const ModulePtr& module);

private:
    std::deque<ModulePtr> m_modules;
    // Equal priorities keep discovery order: a multimap inserts at the end of an equal range.
    std::multimap<int, ModulePtr> m_autoLoadModules;
};

extern ModuleManager g_modules;
