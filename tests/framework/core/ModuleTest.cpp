// Modules on a real Lua state: descriptors, loading with dependencies, sandboxes, unloading and
// reloading.
#include "framework/core/Module.h"

#include "framework/core/ModuleManager.h"

#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// The Lua global events is the shared record. Scripts and hooks append to it through record(), and
// events() reads it back as one string joined by spaces, so a single comparison checks both what
// ran and in which order. A test writes descriptors and scripts first and then discovers them, as
// discovery reads the descriptor file.
class ModuleTest : public LuaVfsFixture {
protected:
    // record() is made in the real globals, and a Lua function keeps the environment it was
    // created in. A call from a sandboxed module therefore still appends to the real events table
    // and not to a copy inside the sandbox.
    void SetUp() override
    {
        LuaVfsFixture::SetUp();
        // What modules did, in order, whatever environment they run in.
        run("events = {}\nfunction record(e) table.insert(events, e) end");
    }

    std::string events() { return eval<std::string>("table.concat(events, ' ')"); }

    // Discovers the module of "/<name>/<name>.egx".
    ModulePtr module(const std::string& name)
    {
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // discovery is recorded and null is handed on. A test that dereferences the result should
        // assert on it first.
        ModulePtr found = g_modules.discoverModule("/" + name + "/" + name + ".egx");
        EXPECT_TRUE(found) << name;
        return found;
    }

    // A module that records its load and unload.
    void recordingModule(const std::string& name, const std::string& lines = "")
    {
        // The leading newline sets the hooks apart from the caller's keys, and it also works when
        // lines is empty. For the name b the hooks record 'load b' and 'unload b'.
        descriptor(name, lines + "\n@onLoad: record('load " + name + "')\n@onUnload: record('unload " + name + "')");
    }

    // The error logged by a load that must fail.
    std::string loadFailure(const std::string& name)
    {
        // The capture has to exist before load() runs, because the reason for a failure is
        // reported through the log and load() itself returns just false. The module must already
        // be discovered, as m is used without a null check.
        LogCapture log;
        const ModulePtr m = g_modules.getModule(name);
        EXPECT_FALSE(m->load()) << name;
        EXPECT_FALSE(m->isLoaded());
        return log.text();
    }
};

// Reloadable is the one flag that starts out true: a descriptor opts out of reloading, but has to
// opt in to autoload and to a sandbox.
TEST_F(ModuleTest, AbsentKeysGiveTheDefaults)
{
    descriptor("plain");
    const ModulePtr m = module("plain");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getName(), "plain");
    EXPECT_EQ(m->getDescription(), "none");
    EXPECT_EQ(m->getAuthor(), "none");
    EXPECT_EQ(m->getWebsite(), "none");
    EXPECT_EQ(m->getVersion(), "none");
    EXPECT_FALSE(m->isAutoLoad());
    EXPECT_TRUE(m->isReloadable());
    EXPECT_FALSE(m->isSandboxed());
    EXPECT_EQ(m->getAutoLoadPriority(), 9999);
    EXPECT_TRUE(m->getDependencies().empty());
    EXPECT_TRUE(m->getScripts().empty());
    EXPECT_TRUE(m->getLoadLaterModules().empty());
    EXPECT_FALSE(m->isLoaded());

    // A null value is an absent key.
    descriptor("nulls", "description: ~\nreloadable: ~\nautoload-priority: ~");
    const ModulePtr n = module("nulls");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->getDescription(), "none");
    EXPECT_TRUE(n->isReloadable());
    EXPECT_EQ(n->getAutoLoadPriority(), 9999);
}

TEST_F(ModuleTest, EveryKeyIsRead)
{
    // Each value differs from its default, so a key that was ignored would show. The script names
    // cover a bare name, a name with a folder and extension, and an absolute path: the first two
    // gain /full/ in front, the third is kept, and no extension is added at this stage.
    descriptor("full",
        "description: \"all keys\"\nauthor: me\nwebsite: example.org\nversion: 2.1\n"
        "autoload: true\nreloadable: false\nsandboxed: true\nautoload-priority: 42\n"
        "dependencies: [x, y]\nscripts:\n  - main\n  - sub/util.emx\n  - /lib/shared\nload-later: [z]");
    const ModulePtr m = module("full");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getDescription(), "all keys");
    EXPECT_EQ(m->getAuthor(), "me");
    EXPECT_EQ(m->getWebsite(), "example.org");
    EXPECT_EQ(m->getVersion(), "2.1");
    EXPECT_TRUE(m->isAutoLoad());
    EXPECT_FALSE(m->isReloadable());
    EXPECT_TRUE(m->isSandboxed());
    EXPECT_EQ(m->getAutoLoadPriority(), 42);
    EXPECT_EQ(m->getDependencies(), (std::vector<std::string> { "x", "y" }));
    // Script names are taken relative to the descriptor's folder.
    EXPECT_EQ(m->getScripts(), (std::vector<std::string> { "/full/main", "/full/sub/util.emx", "/lib/shared" }));
    EXPECT_EQ(m->getLoadLaterModules(), (std::vector<std::string> { "z" }));
}

TEST_F(ModuleTest, ABadDescriptorIsLoggedAndLeavesAKnownModuleAsItWas)
{
    // The text is written to disk as it stands, not through descriptor(), since that helper could
    // not leave out the Module node or the name. The reason is matched as a part of the log.
    struct Case {
        const char* text;
        const char* reason;
    };
    // The texts break at different points: no Module node, no name, a word that is not a bool, a
    // word that is not an int, and a tab in the indentation. Note that 'yes' is refused, so a flag
    // has to be spelled in the form the cast accepts, such as 'true'.
    const Case cases[] = {
        { "Other\n  name: x\n", "child node with tag 'Module' not found" },
        { "Module\n  author: nobody\n", "child node with tag 'name' not found" },
        { "Module\n  name: x\n  autoload: yes\n", "failed to cast node value 'yes' to type 'bool'" },
        { "Module\n  name: x\n  autoload-priority: high\n", "failed to cast node value 'high' to type 'int'" },
        { "Module\n\tname: x\n", "indentation with tabs are not allowed" },
    };
    for (const Case& c : cases) {
        write("/bad/bad.egx", c.text);
        // A new capture for each case keeps the message of an earlier text from satisfying the
        // check of a later one, as they all share one path.
        LogCapture log;
        EXPECT_FALSE(g_modules.discoverModule("/bad/bad.egx")) << c.text;
        EXPECT_TRUE(log.contains("ERROR: Unable to discover module from file '/bad/bad.egx': ")) << log.text();
        EXPECT_TRUE(log.contains(c.reason)) << log.text();
    }
    // The two texts with bad casts do carry a proper name, so this shows that a failed first read
    // registers nothing, even when the name itself could be read.
    EXPECT_FALSE(g_modules.getModule("x"));

    {
        LogCapture log;
        EXPECT_FALSE(g_modules.discoverModule("/missing/missing.egx"));
        EXPECT_TRUE(log.contains("Unable to discover module from file '/missing/missing.egx': ")) << log.text();
    }

    // A known module whose descriptor went bad keeps all it had.
    descriptor("known", "autoload: true\ndependencies: [a]");
    ASSERT_TRUE(module("known"));
    // The valid dependencies line stands before the bad autoload line. Had values been applied to
    // the module as they were read, the list would already be [b] when the cast fails; the check
    // for [a] below rules that out.
    descriptor("known", "dependencies: [b]\nautoload: maybe");
    LogCapture log;
    EXPECT_FALSE(g_modules.discoverModule("/known/known.egx"));
    const ModulePtr known = g_modules.getModule("known");
    ASSERT_TRUE(known);
    EXPECT_TRUE(known->isAutoLoad());
    EXPECT_EQ(known->getDependencies(), std::vector<std::string> { "a" });
}

TEST_F(ModuleTest, ReadingADescriptorAgainReplacesItsLists)
{
    write("/twice/main.emx", "record('script')");
    descriptor("twice", "scripts: [main]\ndependencies: [dep]");
    descriptor("dep");
    // The second discovery of the same descriptor must hand back the same object, updated in
    // place, so that pointers held elsewhere stay valid. The module count of 2 stands for twice
    // and dep.
    const ModulePtr first = module("twice");
    module("dep");
    const ModulePtr second = module("twice");
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_modules.getModules().size(), 2u);
    EXPECT_EQ(second->getScripts(), std::vector<std::string> { "/twice/main" });
    EXPECT_EQ(second->getDependencies(), std::vector<std::string> { "dep" });
    ASSERT_TRUE(second->load());
    // A list that was appended to on the second read would hold main twice and give 'script
    // script' here.
    EXPECT_EQ(events(), "script");
}

TEST_F(ModuleTest, LoadRunsScriptsInOrderThenOnLoad)
{
    // The value of fromFirst is 1 only if first.emx ran earlier and shares its globals with this
    // script; otherwise the record would read 'second nil'. The files are written in the opposite
    // order, so the order of creation cannot be what decides.
    write("/m/second.emx", "record('second ' .. tostring(fromFirst))");
    write("/m/first.emx", "record('first'); fromFirst = 1");
    // One script is named without its extension and one with it, and both must be found. The last
    // record proves that the hook can reach dofile, which adds the word 'function' to the events.
    descriptor("m", "scripts: [first, second.emx]\n@onLoad: |\n  record('onLoad')\n  record(type(dofile))");
    const ModulePtr m = module("m");
    ASSERT_TRUE(m->load());
    EXPECT_TRUE(m->isLoaded());
    EXPECT_EQ(events(), "first second 1 onLoad function");
    // Loading a loaded module does nothing.
    EXPECT_TRUE(m->load());
    EXPECT_EQ(events(), "first second 1 onLoad function");
}

TEST_F(ModuleTest, DependenciesLoadFirstInListedOrder)
{
    // Module c is needed by both a and b. Loading a starts with b, which first needs c, so c and
    // then b are loaded; when a reaches c in its own list it is already loaded and its hook does
    // not run again. That is why 'load c' appears once.
    recordingModule("a", "dependencies: [b, c]");
    recordingModule("b", "dependencies: [c]");
    recordingModule("c");
    const ModulePtr a = module("a");
    module("b");
    module("c");
    ASSERT_TRUE(a->load());
    EXPECT_EQ(events(), "load c load b load a");

    // Loaded modules lead the list, the most recently loaded first.
    std::vector<std::string> order;
    for (const ModulePtr& m : g_modules.getModules())
        order.push_back(m->getName());
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c" }));
}

TEST_F(ModuleTest, DependencyFailuresNameTheirReason)
{
    // The name is the module to load, and the expected lines must appear in the log in the order
    // given. Inner failures come first, because a dependency reports its own reason before the
    // module that needs it gives up.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> modules; // name, dependencies
        std::vector<const char*> expected;
    };
    // In the longest case a needs b, b needs c, and c, d and e form a ring. Neither a nor b is
    // part of the ring, so their own checks pass and the load goes down to c, which finds that d
    // leads back to it through e. The failure then climbs: c names the ring, b names c, and a
    // names b.
    const Case cases[] = {
        { "self", { { "self", "[self]" } }, { "Unable to load module 'self': cannot depend on itself" } },
        { "lonely", { { "lonely", "[nobody]" } }, { "Unable to load module 'lonely': dependency 'nobody' was not found" } },
        { "a", { { "a", "[b]" }, { "b", "[a]" } }, { "Unable to load module 'a': dependency 'b' is recursively depending on itself" } },
        // Cycles that do not pass through the module being loaded are found where the load meets them.
        { "a", { { "a", "[b]" }, { "b", "[c]" }, { "c", "[b]" } },
            { "Unable to load module 'b': dependency 'c' is recursively depending on itself",
                "Unable to load module 'a': dependency 'b' has failed to load" } },
        { "a", { { "a", "[b]" }, { "b", "[b]" } },
            { "Unable to load module 'b': cannot depend on itself", "Unable to load module 'a': dependency 'b' has failed to load" } },
        { "a", { { "a", "[b]" }, { "b", "[c]" }, { "c", "[d]" }, { "d", "[e]" }, { "e", "[c]" } },
            { "Unable to load module 'c': dependency 'd' is recursively depending on itself",
                "Unable to load module 'b': dependency 'c' has failed to load",
                "Unable to load module 'a': dependency 'b' has failed to load" } },
    };
    for (const Case& c : cases) {
        // The cases reuse names such as a and b, so modules of the previous case must go before
        // the next graph is built.
        g_modules.clear();
        // A module is discovered before the descriptors of its dependencies are written. This
        // works because dependencies are plain names until a load looks them up.
        for (const auto& [name, dependencies] : c.modules) {
            descriptor(name, std::string("dependencies: ") + dependencies);
            module(name);
        }
        const std::string log = loadFailure(c.name);
        // Each search starts at the previous hit, which checks the order of the lines as well as
        // their presence. A line that is missing leaves the position alone, so the remaining ones
        // are still looked for.
        size_t at = 0;
        for (const char* line : c.expected) {
            const size_t found = log.find(std::string("ERROR: ") + line, at);
            EXPECT_NE(found, std::string::npos) << c.name << " wanted: " << line << "\nlog:\n" << log;
            at = found == std::string::npos ? at : found;
        }
        for (const auto& [name, dependencies] : c.modules)
            EXPECT_FALSE(g_modules.getModule(name)->isLoaded()) << name;
    }
}

TEST_F(ModuleTest, RecursiveDependencySearchEndsOnCycles)
{
    // The edges are a to b, b to c, and c to both b and d. Since c lists the way back to b ahead
    // of d, the search has to step over a module it has already visited and carry on to find d.
    descriptor("a", "dependencies: [b]");
    descriptor("b", "dependencies: [c]");
    descriptor("c", "dependencies: [b, d]");
    descriptor("d");
    const ModulePtr a = module("a");
    module("b");
    module("c");
    module("d");
    EXPECT_TRUE(a->hasDependency("b"));
    EXPECT_FALSE(a->hasDependency("c"));
    EXPECT_TRUE(a->hasDependency("c", true));
    EXPECT_TRUE(a->hasDependency("d", true));
    // A name that is not there forces the search through the whole graph, so it ends only if
    // modules already visited are skipped.
    EXPECT_FALSE(a->hasDependency("nowhere", true));
    // From b the search reaches c, d and b itself, but no edge leads back to a.
    EXPECT_FALSE(g_modules.getModule("b")->hasDependency("a", true));
}

TEST_F(ModuleTest, AFailedLoadUndoesPackageLoadedAndKeepsWhatRan)
{
    // The plain assignment lands in the sandbox, because the module is sandboxed. It serves below
    // as the trace of a script that finished before the failure.
    write("/broken/a.emx", "record('a ran'); leftBehind = true");
    write("/broken/b.emx", "error('broken script')");
    write("/broken/c.emx", "record('c ran')");
    descriptor("broken", "sandboxed: true\nscripts: [a, b, c]");
    const ModulePtr m = module("broken");
    const std::string log = loadFailure("broken");
    EXPECT_NE(log.find("ERROR: Unable to load module 'broken': "), std::string::npos) << log;
    EXPECT_NE(log.find("/broken/b.emx:1: broken script"), std::string::npos) << log;
    // The list stops at the first error: a.emx has run and c.emx never starts.
    EXPECT_EQ(events(), "a ran");
    EXPECT_TRUE(eval<bool>("package.loaded.broken == nil"));

    // The real globals are back: what runs now does not land in the sandbox.
    run("afterFailure = 1");
    // getSandbox() pushes the table on the Lua stack, and setGlobal() takes it from there under a
    // name that Lua expressions can use.
    m->getSandbox(&g_lua);
    g_lua.setGlobal("brokenSandbox");
    // rawget is needed because the sandbox falls back to the real globals. A plain read of
    // afterFailure would find the global and could not tell where the value is stored.
    EXPECT_TRUE(eval<bool>("rawget(brokenSandbox, 'afterFailure') == nil"));
    // A failed load does not empty the sandbox, unlike unload().
    EXPECT_TRUE(eval<bool>("rawget(brokenSandbox, 'leftBehind')"));

    // A missing script file fails the load the same way.
    descriptor("noscript", "scripts: [gone]");
    module("noscript");
    const std::string missing = loadFailure("noscript");
    EXPECT_NE(missing.find("Unable to load module 'noscript': "), std::string::npos) << missing;
    EXPECT_NE(missing.find("/noscript/gone.emx"), std::string::npos) << missing;
}

TEST_F(ModuleTest, OnLoadErrorsNameTheDescriptorLine)
{
    descriptor("named", "@onLoad: error('from onLoad')");
    module("named");
    const std::string log = loadFailure("named");
    // The 3 is the line of @onLoad in the descriptor, and the 1 after the tag is the line within
    // the hook's own code.
    EXPECT_NE(log.find("/named/named.egx:3:[@onLoad]:1: from onLoad"), std::string::npos) << log;
}

TEST_F(ModuleTest, SandboxedModulesKeepTheirGlobalsAndReadEveryGlobal)
{
    run("sharedValue = 'shared'");
    // The three statements test different things: a write that must stay inside, a read that must
    // reach the real globals, and a function whose read of mine happens only when it is called
    // later.
    write("/sb/main.emx", "mine = 'sandboxed'; seen = sharedValue; function later() return mine end");
    descriptor("sb", "sandboxed: true\nscripts: [main]\n@onLoad: fromOnLoad = type(string.upper)");
    write("/pl/main.emx", "plainGlobal = 'plain'");
    descriptor("pl", "scripts: [main]");
    const ModulePtr sb = module("sb");
    const ModulePtr pl = module("pl");
    ASSERT_TRUE(sb->load());
    ASSERT_TRUE(pl->load());

    // The names are read from the real globals, so nil means that neither the script nor the hook
    // of sb leaked anything.
    EXPECT_TRUE(eval<bool>("mine == nil and seen == nil and fromOnLoad == nil and later == nil"));
    EXPECT_EQ(eval<std::string>("plainGlobal"), "plain");
    EXPECT_EQ(eval<std::string>("package.loaded.sb.mine"), "sandboxed");
    EXPECT_EQ(eval<std::string>("package.loaded.sb.seen"), "shared");
    EXPECT_EQ(eval<std::string>("package.loaded.sb.fromOnLoad"), "function");
    // Functions of the module keep its sandbox when called later from anywhere.
    EXPECT_EQ(eval<std::string>("package.loaded.sb.later()"), "sandboxed");

    // package.loaded holds each module's sandbox table, the plain module's as well.
    for (const ModulePtr& m : { sb, pl }) {
        // Tables are compared by address, so an equal copy would not pass. Both getSandbox() and
        // evalExpression() leave a value on the stack, and each is popped to keep the stack
        // balanced.
        m->getSandbox(&g_lua);
        const void* sandbox = g_lua.toPointer(-1);
        g_lua.pop();
        g_lua.evalExpression("package.loaded." + m->getName());
        EXPECT_EQ(g_lua.toPointer(-1), sandbox) << m->getName();
        g_lua.pop();
    }

    sb->unload();
    EXPECT_TRUE(eval<bool>("package.loaded.sb == nil"));
    sb->getSandbox(&g_lua);
    g_lua.setGlobal("oldSandbox");
    // next() looks at a table's own keys and ignores the metatable, so nil means truly empty even
    // though reads still reach the globals.
    EXPECT_TRUE(eval<bool>("next(oldSandbox) == nil")) << "the sandbox is emptied on unload";
    // Its metatable stays: the emptied sandbox still reads the globals.
    EXPECT_EQ(eval<std::string>("oldSandbox.sharedValue"), "shared");
}

TEST_F(ModuleTest, ASandboxedModuleLoadedFromACoroutineStillGetsItsSandbox)
{
    // The binding takes the name off the stack, pushes the outcome of load() and returns 1, the
    // number of results for Lua. It is called on the coroutine's stack, so the module is loaded
    // while another Lua thread is running.
    g_lua.setGlobalFunction("loadModule", [](LuaInterface* lua) {
        const std::string name = lua->popStdString();
        const ModulePtr m = g_modules.getModule(name);
        if (!m)
            throw stdext::exception("no module " + name);
        lua->pushBoolean(m->load());
        return 1;
    });
    write("/co/main.emx", "coGlobal = 'in sandbox'");
    descriptor("co", "sandboxed: true\nscripts: [main]\n@onLoad: coOnLoad = true");
    module("co");
    run("local co = coroutine.create(function() return loadModule('co') end)\n"
        "resumed, loaded = coroutine.resume(co)");
    // coroutine.resume gives true when the body raised no error, followed by what the body
    // returned. Here resumed rules out a Lua error and loaded is the answer of load().
    EXPECT_TRUE(eval<bool>("resumed and loaded"));
    EXPECT_TRUE(eval<bool>("coGlobal == nil and coOnLoad == nil"));
    EXPECT_EQ(eval<std::string>("package.loaded.co.coGlobal"), "in sandbox");
    EXPECT_TRUE(eval<bool>("package.loaded.co.coOnLoad"));
}

TEST_F(ModuleTest, UnloadRunsOnUnloadAndGoesOnWhenItFails)
{
    // The hook reads state, a global that @onLoad left in the sandbox. The sandbox must therefore
    // be emptied after @onUnload has run, or the hook would join a string with nil and fail.
    descriptor("u", "sandboxed: true\n@onLoad: state = 'loaded'\n@onUnload: record('unload saw ' .. state)");
    const ModulePtr u = module("u");
    ASSERT_TRUE(u->load());
    u->unload();
    EXPECT_FALSE(u->isLoaded());
    EXPECT_EQ(events(), "unload saw loaded");
    // Unloading what is not loaded does nothing.
    u->unload();
    EXPECT_EQ(events(), "unload saw loaded");

    descriptor("f", "sandboxed: true\n@onUnload: error('cannot let go')");
    const ModulePtr f = module("f");
    ASSERT_TRUE(f->load());
    LogCapture log;
    f->unload();
    // An error in the hook is logged but does not stop the unload, so the module cannot get stuck
    // as loaded.
    EXPECT_FALSE(f->isLoaded());
    EXPECT_TRUE(log.contains("ERROR: Unable to unload module 'f': ")) << log.text();
    EXPECT_TRUE(log.contains("cannot let go")) << log.text();
    EXPECT_TRUE(eval<bool>("package.loaded.f == nil"));
    // The real globals are back.
    run("afterUnload = 1");
    EXPECT_EQ(eval<int>("afterUnload"), 1);

    // Unloaded modules move to the back of the list.
    ASSERT_TRUE(u->load());
    EXPECT_EQ(g_modules.getModules().front(), u);
    u->unload();
    EXPECT_EQ(g_modules.getModules().back(), u);
}

TEST_F(ModuleTest, AReloadedSandboxStartsEmpty)
{
    // With a sandbox that kept its contents, the two reloads would record 'count 2' and 'count 3'.
    // Three times 'count 1' shows that count is nil again at each load.
    descriptor("r", "sandboxed: true\n@onLoad: |\n  count = (count or 0) + 1\n  record('count ' .. count)");
    const ModulePtr r = module("r");
    ASSERT_TRUE(r->load());
    EXPECT_TRUE(r->reload());
    EXPECT_TRUE(r->reload());
    EXPECT_EQ(events(), "count 1 count 1 count 1");
}

TEST_F(ModuleTest, LoadedDependentsPinAModule)
{
    descriptor("app", "dependencies: [lib]");
    descriptor("lib");
    descriptor("fixed", "reloadable: false");
    const ModulePtr app = module("app");
    const ModulePtr lib = module("lib");
    const ModulePtr fixed = module("fixed");

    // The two questions differ for a module that is not loaded: there is nothing to unload, yet a
    // reload is allowed.
    EXPECT_FALSE(lib->canUnload()) << "not loaded";
    EXPECT_TRUE(lib->canReload());
    // Loading app brings in lib as its dependency, and from then on lib is pinned until app goes.
    ASSERT_TRUE(app->load());
    EXPECT_TRUE(lib->hasLoadedDependents());
    EXPECT_FALSE(lib->canUnload());
    EXPECT_FALSE(lib->canReload());
    EXPECT_FALSE(app->hasLoadedDependents());
    EXPECT_TRUE(app->canUnload());
    app->unload();
    // Unloading app leaves lib loaded, as canUnload() would otherwise be false again.
    EXPECT_TRUE(lib->canUnload());
    EXPECT_TRUE(lib->canReload());

    ASSERT_TRUE(fixed->load());
    // A module with reloadable set to false cannot be unloaded either, even when nothing depends
    // on it.
    EXPECT_FALSE(fixed->canUnload());
    EXPECT_FALSE(fixed->canReload());
}

TEST_F(ModuleTest, LoadLaterModulesFollowAndTheirFailuresStayTheirOwn)
{
    // The list mixes a module that works, one that was never discovered and one whose hook fails.
    // As bad comes after ghost, its error in the log shows that the walk goes on past a missing
    // name.
    recordingModule("first", "load-later: [second, ghost, bad]");
    recordingModule("second");
    descriptor("bad", "@onLoad: error('bad module')");
    const ModulePtr first = module("first");
    module("second");
    module("bad");
    LogCapture log;
    // Unlike a dependency, a load-later module has no say in the result: first counts as loaded
    // although two of its three followers fail. They also start after its own @onLoad, so 'load
    // first' comes before 'load second'.
    EXPECT_TRUE(first->load());
    EXPECT_EQ(events(), "load first load second");
    EXPECT_TRUE(g_modules.getModule("second")->isLoaded());
    EXPECT_TRUE(log.contains("ERROR: Unable to find module 'ghost' required by 'first'")) << log.text();
    EXPECT_TRUE(log.contains("ERROR: Unable to load module 'bad': ")) << log.text();
}

} // namespace
