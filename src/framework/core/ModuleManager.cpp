#include "framework/core/ModuleManager.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"

#include <algorithm>
#include <exception>
#include <vector>

ModuleManager g_modules;

void ModuleManager::discoverModules()
{
    m_autoLoadModules.clear();
    for (const std::string& dir : g_resources.listDirectoryFiles("/")) {
        for (const std::string& file : g_resources.listDirectoryFiles("/" + dir)) {
            if (!g_resources.isFileType(file, "egx"))
                continue;
            const ModulePtr module = discoverModule("/" + dir + "/" + file);
            if (module && module->isAutoLoad())
                m_autoLoadModules.emplace(module->getAutoLoadPriority(), module);
        }
    }
}

void ModuleManager::autoLoadModules(int maxPriority)
{
    // A module's script may discover the modules again, which rebuilds the table: the walk goes
    // over the table as it was when it began.
    std::vector<ModulePtr> modules;
    for (const auto& [priority, module] : m_autoLoadModules) {
        if (priority > maxPriority)
            break;
        modules.push_back(module);
    }
    for (const ModulePtr& module : modules)
        module->load();
}

ModulePtr ModuleManager::discoverModule(const std::string& moduleFile)
{
    try {
        const KSMLDocumentPtr doc = KSMLDocument::parse(moduleFile);
        const KSMLNodePtr moduleNode = doc->childByTag("Module");
        const std::string name = moduleNode->valueAt<std::string>("name");

        ModulePtr module = getModule(name);
        const bool created = !module;
        if (created)
            module = ModulePtr(new Module(name));
        module->discover(moduleNode);
        if (created)
            m_modules.push_back(module);
        return module;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Unable to discover module from file '%s': %s", moduleFile, e.what()));
    }
    return nullptr;
}

bool ModuleManager::ensureModuleLoaded(const std::string& moduleName)
{
    const ModulePtr module = getModule(moduleName);
    if (module && module->load())
        return true;
    g_logger.fatal(stdext::format("Unable to load '%s' module", moduleName));
    return false;
}

void ModuleManager::unloadModules()
{
    // Loaded modules sit at the front, the last loaded first: unloading front to back reverses
    // the load order.
    const std::deque<ModulePtr> modules = m_modules;
    for (const ModulePtr& module : modules)
        module->unload();
}

void ModuleManager::reloadModules()
{
    std::deque<ModulePtr> toReload;
    // A dependent stands in front of its dependencies, so one pass unloads it before asking them;
    // what is left loaded has dependents that are not reloadable, or sits deeper than ten levels.
    for (int pass = 0; pass < 10; ++pass) {
        const std::deque<ModulePtr> modules = m_modules;
        for (const ModulePtr& module : modules) {
            if (module->isLoaded() && module->canUnload()) {
                module->unload();
                toReload.push_front(module);
            }
        }
    }
    for (const ModulePtr& module : toReload)
        module->load();
}

void ModuleManager::clear()
{
    m_modules.clear();
    m_autoLoadModules.clear();
}

ModulePtr ModuleManager::getModule(const std::string& moduleName)
{
    for (const ModulePtr& module : m_modules) {
        if (module->getName() == moduleName)
            return module;
    }
    return nullptr;
}

void ModuleManager::updateModuleLoadOrder(const ModulePtr& module)
{
    const auto it = std::find(m_modules.begin(), m_modules.end(), module);
    if (it != m_modules.end())
        m_modules.erase(it);
    if (module->isLoaded())
        m_modules.push_front(module);
    else
        m_modules.push_back(module);
}
