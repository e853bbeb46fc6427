// Module descriptors lie in the data directory, which anyone can replace. Any descriptor must
// give a module or a logged error; a descriptor that fails part-way must leave the module it was
// read into as it was; and dependency questions must end, whatever cycles the descriptors make.
// Nothing is loaded: that would run the descriptors' Lua code, which is the scripts' business.
//
// Input: up to three descriptors separated by lines of "----"; they become the modules of
// the folders m0, m1 and m2.
#include "framework/core/Module.h"

#include "framework/core/ModuleManager.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaInterface.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kModules = 3;

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < kModules) {
        const size_t separator = text.find("\n----\n", start);
        if (separator == std::string::npos)
            break;
        parts.push_back(text.substr(start, separator - start));
        start = separator + 6;
    }
    parts.push_back(text.substr(start));
    parts.resize(kModules);
    return parts;
}

// What a descriptor sets, in one text.
std::string describe(const Module& module)
{
    std::string text = module.getDescription() + '|' + module.getAuthor() + '|' + module.getWebsite() + '|' + module.getVersion() + '|'
        + std::to_string(module.isAutoLoad()) + std::to_string(module.isReloadable()) + std::to_string(module.isSandboxed()) + '|'
        + std::to_string(module.getAutoLoadPriority());
    for (const auto* list : { &module.getDependencies(), &module.getScripts(), &module.getLoadLaterModules() }) {
        text += '|';
        for (const std::string& item : *list)
            text += item + ',';
    }
    return text;
}

// A descriptor read into a module that already holds another: all of it or nothing.
void rereadInto(const std::string& descriptor)
{
    KSMLNodePtr node;
    try {
        std::istringstream in(descriptor);
        node = KSMLDocument::parse(in, "/m0/m0.egx")->childByTag("Module");
    } catch (const std::exception&) {
        return;
    }
    std::istringstream first("Module\n  name: kept\n  author: someone\n  dependencies:\n    - a\n    - b\n  scripts:\n    - s.lua\n");
    ModulePtr module(new Module("kept"));
    module->discover(KSMLDocument::parse(first, "/kept/kept.egx")->childByTag("Module"));
    const std::string before = describe(*module);
    try {
        module->discover(node);
    } catch (const std::exception&) {
        if (describe(*module) != before)
            std::abort();
    }
}

} // namespace

// The native functions of the Lua state are held by its userdata, in memory LuaJIT maps itself and
// the leak checker does not scan: between inputs they look lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:LuaInterface::pushCppCallable\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzLog::silence();
    g_lua.init();
    // Native functions live on in the Lua state's own memory, where the leak checker at the end
    // cannot see them: the state is closed first, as the client closes it.
    std::atexit([] {
        g_modules.clear();
        g_lua.terminate();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static const bool folders = [] {
        for (size_t i = 0; i < kModules; ++i)
            g_resources.makeDir("/m" + std::to_string(i));
        return true;
    }();
    (void)folders;

    const std::vector<std::string> descriptors = split(std::string(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < kModules; ++i) {
        const std::string name = "m" + std::to_string(i);
        workspace.writeEncoded("/" + name + "/" + name + ".egx", descriptors[i]);
    }

    g_modules.discoverModules();
    const std::deque<ModulePtr> modules = g_modules.getModules();
    for (const ModulePtr& module : modules) {
        for (const ModulePtr& other : modules)
            module->hasDependency(other->getName(), true);
        module->hasDependency("none of them", true);
        module->canUnload();
        module->canReload();
    }
    g_modules.clear();

    rereadInto(descriptors[0]);
    FuzzLog::forget();
    return 0;
}
