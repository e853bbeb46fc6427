// The client program as a whole: started in a temporary work directory with a home of its own,
// on the test program's own X server, so that its single-instance check sees only the windows
// of these tests.
#include "ClientProcess.h"
#include "support/TempDir.h"
#include "support/X11TestSession.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    // A module that tells when it loads and unloads.
    std::string descriptor(const std::string& name, const std::string& keys = "")
    {
        // The keys are pasted in between the name and the two handlers, so they must be whole
        // lines, indented by two spaces and ended by a newline. The printed texts are a contract
        // with events(), which picks out lines by these same prefixes: a module called early
        // prints "load early" and later "unload early".
        return "Module\n  name: " + name + "\n" + keys + "  @onLoad: print('load " + name + "')\n  @onUnload: print('unload " + name
            + "')\n";
    }

    // Gives two finished descriptor lines for the keys argument of addModule(). A lower number
    // loads earlier: 10 comes before 99 in the expected order of the first test.
    std::string autoload(int priority) { return "  autoload: true\n  autoload-priority: " + std::to_string(priority) + "\n"; }

    // A test describes modules in the plain tree, packs that tree into work/data, starts the
    // client on it, and then judges the client by its printed lines, its windows and its exit
    // status. The client reads the packed tree, so a module added after pack() is not seen.
    // GoogleTest builds a new fixture for each test, so each gets a fresh root.
    class MainTest : public X11DisplayTest {
    protected:
        // The module folders of the plain data tree, packed into work/data by pack().
        void addModule(const std::string& name, const std::string& keys = "", const std::string& script = "")
        {
            // A copy, since the scripts line may have to be appended to the caller's keys.
            std::string extra = keys;
            // An empty script means a module of just a descriptor. Otherwise the script file takes
            // the module's name, and the scripts line names it without its extension.
            if (!script.empty()) {
                root.write("plain/" + name + "/" + name + ".emx", script);
                extra += "  scripts: [ " + name + " ]\n";
            }
            root.write("plain/" + name + "/" + name + ".egx", descriptor(name, extra));
        }

        // None of these four gets an autoload key: the client loads them by name, as the expected
        // order of the first test shows. A test that wants a normal start without the sample data
        // needs them; without corelib the start is fatal.
        void addRequiredModules()
        {
            for (const char* name : { "corelib", "gamelib", "client", "game_interface" })
                addModule(name);
        }

        // Waits for the tool to finish, so a client started afterwards finds a complete tree. The
        // tool's output is shown when its status is not 0.
        void pack(const std::string& plainDir)
        {
            const ProcessResult result = runProcess({ EMBR_DATA_TOOL, "pack", plainDir, root.file("work/data") }, "", {});
            ASSERT_EQ(result.status, 0) << result.output;
        }

        void pack() { pack(root.file("plain")); }

        // Returns the running client without waiting for it to get anywhere; callers follow up
        // with waitForOutput() or a wait for a box. With an empty xdgDataHome the settings end up
        // under the home's .local/share. Two clients started in one test share the same work and
        // home folders.
        std::unique_ptr<ClientProcess> start(
            const std::string& xdgDataHome = "", const std::vector<std::string>& args = {}, bool heldToPermissions = false)
        {
            // A test may start without having packed anything, or after removing the work folder.
            // Folders that exist already are left as they are.
            std::filesystem::create_directories(root.file("work"));
            std::filesystem::create_directories(root.file("home"));
            ClientProcess::Options options;
            options.program = EMBR_CLIENT_PROGRAM;
            options.workDir = root.file("work");
            options.home = root.file("home");
            options.xdgDataHome = xdgDataHome;
            options.args = args;
            options.heldToPermissions = heldToPermissions;
            auto process = std::make_unique<ClientProcess>(options);
            // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and
            // cannot stand in a function that returns one.
            EXPECT_TRUE(process->started());
            return process;
        }

        // The top-level windows of the client's window class.
        std::vector<Window> clientWindows(bool viewableOnly)
        {
            std::vector<Window> found;
            Window rootWindow = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            // Just the direct children of the root window are listed. A window manager that wraps
            // windows in frames of its own would hide the client's window from this search. When
            // the query fails the result is empty.
            if (!XQueryTree(user->display(), DefaultRootWindow(user->display()), &rootWindow, &parent, &children, &count))
                return found;
            for (unsigned int i = 0; i < count; ++i) {
                XClassHint hint {};
                // Fails for a window without a class, and also for one destroyed since the tree
                // was read; both are passed over.
                if (!XGetClassHint(user->display(), children[i], &hint))
                    continue;
                // The class is copied into a string for the comparison, so the result stays valid
                // after Xlib's memory is freed below.
                const bool ours = hint.res_class && std::string(hint.res_class) == "embr";
                XFree(hint.res_name);
                XFree(hint.res_class);
                XWindowAttributes attributes {};
                // The attributes are asked for only when visibility matters. IsViewable means that
                // the window and its ancestors are mapped. Without viewableOnly a hidden window
                // counts too, which lets a test prove that none at all is left.
                if (ours
                    && (!viewableOnly
                        || (XGetWindowAttributes(user->display(), children[i], &attributes) && attributes.map_state == IsViewable)))
                    found.push_back(children[i]);
            }
            // Xlib allocates the list and the caller frees it; a root without children gives a
            // null pointer.
            if (children)
                XFree(children);
            return found;
        }

        // Closes the client's window as its close button does.
        void closeClient()
        {
            const std::vector<Window> windows = clientWindows(false);
            // Exactly one window must exist: with none there is nothing to close, and with two the
            // choice would be arbitrary. Tests with two copies therefore call this after the
            // second has exited.
            ASSERT_EQ(windows.size(), 1u);
            user->sendDeleteWindow(windows.front());
        }

        // Waits for a message box of the title and closes it; false when none came.
        bool dismissBox(const std::string& title)
        {
            if (!waitUntil([&] { return !user->windowsNamed(title).empty(); }))
                return false;
            // Asks for the windows afresh and sends the request to each one of that title. True
            // means that the request was sent, not that the box has gone, so callers wait for the
            // program's exit next.
            for (Window box : user->windowsNamed(title))
                user->sendDeleteWindow(box);
            return true;
        }

        // What the test modules printed, in order.
        static std::vector<std::string> events(ClientProcess& process)
        {
            std::vector<std::string> found;
            // Works on what has been printed so far. For the full list, including the unload
            // lines, call it after the client has exited.
            std::istringstream in(process.output());
            for (std::string line; std::getline(in, line);) {
                // rfind with position 0 is a test for a prefix. The lines "run" and "terminate"
                // must match whole, so a log line such as "[client] terminating" is not taken for
                // an event.
                if (line.rfind("load ", 0) == 0 || line.rfind("unload ", 0) == 0 || line == "run" || line == "terminate")
                    found.push_back(line);
            }
            return found;
        }

        TempDir root;
    };

    // The named modules split the autoload priorities: up to 99, then corelib and gamelib, from
    // 100, then client, up to 999, then game_interface, and after it what has no priority. The
    // modules sit at the edges, 99 against 100 and 999, so that a shifted limit changes the order.
    TEST_F(MainTest, LoadsTheModulesInFourBandsRunsAndShutsDownInOrder)
    {
        // The handlers are set by the module that loads first and unloads last, so they are in
        // place before the run and still there at the terminate.
        addModule("early", autoload(10),
            "g_app.onRun = function() print('run') end\n"
            "g_app.onTerminate = function() print('terminate') end\n");
        addModule("edge", autoload(99));
        addModule("corelib");
        addModule("gamelib");
        addModule("mid", autoload(100));
        addModule("client");
        addModule("late", autoload(999));
        addModule("game_interface");
        addModule("last", "  autoload: true\n");
        // Without an autoload key and not one of the four required names, this module must not
        // load. The next one asks for autoload but with priority 10000, which is beyond the last
        // band.
        addModule("manual");
        addModule("beyond", autoload(10000));
        pack();

        const std::string xdg = root.file("xdg");
        auto client = start(xdg, { "--profile", "two" });
        ASSERT_TRUE(client->waitForOutput("run\n")) << client->output() << client->errors();
        EXPECT_EQ(clientWindows(true).size(), 1u);

        closeClient();
        ASSERT_TRUE(client->waitForExit()) << client->output();
        EXPECT_EQ(client->exitStatus(), 0) << client->output() << client->errors();

        // The whole list is compared, so it also proves that manual and beyond stayed out.
        // Unloading is the exact reverse of loading, and the terminate handler runs before the
        // first unload.
        EXPECT_EQ(events(*client),
            (std::vector<std::string> { "load early", "load edge", "load corelib", "load gamelib", "load mid", "load client", "load late",
                "load game_interface", "load last", "run", "terminate", "unload last", "unload game_interface", "unload late",
                "unload client", "unload mid", "unload gamelib", "unload corelib", "unload edge", "unload early" }));
        EXPECT_NE(client->output().find("Startup options:  --profile two\n"), std::string::npos) << client->output();
        // The settings are written at shut-down into the XDG folder, which did not exist before.
        EXPECT_TRUE(std::filesystem::is_regular_file(xdg + "/embr/config.ekx"));
        // The process has ended by now, so a window of its class still on the server would be a
        // leftover.
        EXPECT_TRUE(clientWindows(false).empty());
    }

    TEST_F(MainTest, SampleDataStartsAndATerminateSignalShutsDownCleanly)
    {
        pack(EMBR_SAMPLE_DATA);

        auto client = start();
        ASSERT_TRUE(client->waitForOutput("[client] running on linux")) << client->output() << client->errors();
        EXPECT_EQ(user->windowsNamed("Emberfall 1.0").size(), 1u);

        client->signal(SIGTERM);
        ASSERT_TRUE(client->waitForExit()) << client->output();
        EXPECT_EQ(client->exitStatus(), 0) << client->output() << client->errors();

        const std::string output = client->output();
        const size_t terminating = output.find("[client] terminating");
        const size_t interfaceEnded = output.find("[game_interface] ended");
        const size_t clientEnded = output.find("[client] ended");
        // These checks come before the comparisons because npos is the largest size_t: a missing
        // "[game_interface] ended" would otherwise count as later than the terminating line and
        // pass.
        ASSERT_NE(terminating, std::string::npos) << output;
        ASSERT_NE(interfaceEnded, std::string::npos) << output;
        ASSERT_NE(clientEnded, std::string::npos) << output;
        EXPECT_LT(terminating, interfaceEnded);
        EXPECT_LT(interfaceEnded, clientEnded);
        EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
        // Without XDG_DATA_HOME the write directory is under the home's .local/share.
        EXPECT_TRUE(std::filesystem::is_regular_file(root.file("home/.local/share/embr/config.ekx")));
    }

    // Nothing is packed, so start() creates an empty work folder. The box has to be closed before
    // the exit can be awaited, and the message must appear on both output streams.
    TEST_F(MainTest, WithoutDataTheProgramEndsWithTheFatalBox)
    {
        auto client = start();
        ASSERT_TRUE(dismissBox("FATAL ERROR")) << client->output() << client->errors();
        ASSERT_TRUE(client->waitForExit());
        EXPECT_EQ(client->exitStatus(), 255);
        EXPECT_NE(client->output().find("FATAL ERROR: Unable to open data directory.\n"), std::string::npos) << client->output();
        EXPECT_NE(client->errors().find("FATAL ERROR: Unable to open data directory."), std::string::npos) << client->errors();
    }

    TEST_F(MainTest, MissingCorelibIsFatalBeforeAnyModuleAbovePriority99)
    {
        addModule("early", autoload(10));
        addModule("edge", autoload(99));
        addModule("mid", autoload(100));
        // gamelib is there and corelib is not, so the failure can come only from corelib. early
        // and edge still load, since their band comes first; mid with 100 must not.
        addModule("gamelib");
        pack();

        auto client = start();
        ASSERT_TRUE(dismissBox("FATAL ERROR")) << client->output() << client->errors();
        ASSERT_TRUE(client->waitForExit());
        EXPECT_EQ(client->exitStatus(), 255);
        EXPECT_NE(client->output().find("FATAL ERROR: Unable to load 'corelib' module"), std::string::npos) << client->output();
        EXPECT_EQ(events(*client), (std::vector<std::string> { "load early", "load edge" }));
    }

    TEST_F(MainTest, ASecondCopyIsRefusedWhileTheFirstOnesWindowExists)
    {
        addRequiredModules();
        addModule("early", autoload(10), "g_app.onRun = function() print('run') end\n");
        pack();

        auto first = start();
        // The second copy is refused because of the first one's window, so that window must exist
        // before the second starts. The run line shows that the first has come that far.
        ASSERT_TRUE(first->waitForOutput("run\n")) << first->output() << first->errors();

        auto second = start();
        ASSERT_TRUE(dismissBox("Client error")) << second->output() << second->errors();
        ASSERT_TRUE(second->waitForExit());
        // A refusal is an orderly end with status 0, unlike the 255 of a fatal error.
        EXPECT_EQ(second->exitStatus(), 0);
        EXPECT_NE(second->errors().find("Client error: Emberfall client is already running.\nYou can run only one EMBR client at once"),
            std::string::npos)
            << second->errors();
        // It initialised nothing: no log, no module.
        EXPECT_EQ(second->output(), "");

        EXPECT_FALSE(first->exited());
        closeClient();
        ASSERT_TRUE(first->waitForExit());
        EXPECT_EQ(first->exitStatus(), 0);
    }

    TEST_F(MainTest, ASignalOverTheSecondCopysBoxEndsThatCopyCleanly)
    {
        addRequiredModules();
        addModule("early", autoload(10), "g_app.onRun = function() print('run') end\n");
        pack();
        auto first = start();
        ASSERT_TRUE(first->waitForOutput("run\n")) << first->output() << first->errors();

        for (int signal : { SIGTERM, SIGHUP, SIGINT }) {
            auto second = start();
            // The signal must arrive while the box is up; sent earlier it would test the start-up
            // instead.
            ASSERT_TRUE(waitUntil([&] { return !user->windowsNamed("Client error").empty(); })) << second->errors();
            second->signal(signal);
            ASSERT_TRUE(second->waitForExit()) << ::sigabbrev_np(signal);
            // A signal that kills the process gives a termination signal and no exit status of its
            // own. Zero here shows that the client handled it and left by itself.
            EXPECT_EQ(second->termSignal(), 0) << ::sigabbrev_np(signal) << ": killed by the signal";
            EXPECT_EQ(second->exitStatus(), 0) << ::sigabbrev_np(signal);
            // The server may drop the window slightly after the process has ended. Waiting also
            // keeps the next round from taking this old box for its own.
            EXPECT_TRUE(waitUntil([&] { return user->windowsNamed("Client error").empty(); })) << ::sigabbrev_np(signal);
            EXPECT_EQ(second->output(), "");
        }
        EXPECT_FALSE(first->exited());
        closeClient();
        ASSERT_TRUE(first->waitForExit());
        EXPECT_EQ(first->exitStatus(), 0);
    }

    // Each case brings the client to one state, running or held by a box, sends the signal and
    // compares the exit status. The box is never closed by the test, so the signal alone must end
    // the wait.
    TEST_F(MainTest, TerminateInterruptAndHangUpEndTheProgramAlsoWhileABoxIsUp)
    {
        struct Case {
            int signal;
            // The settings file holds bytes that do not decipher: the box of damaged settings.
            bool damagedSettings;
            // Whether the sample data is packed; without it the start-up stops at the fatal box.
            bool data;
            // The box that is up when the signal comes; none when empty.
            std::string box;
            // The expected exit status. A 0 also selects the checks on saved settings at the end
            // of the loop.
            int status;
        };
        const Case cases[] = {
            { SIGHUP, false, true, "", 0 },
            { SIGTERM, true, true, "Error", 0 },
            { SIGHUP, true, true, "Error", 0 },
            { SIGINT, false, false, "FATAL ERROR", 255 },
        };
        for (const Case& c : cases) {
            // sigabbrev_np gives the name without its SIG prefix, so the second case reads "TERM
            // over the box Error".
            const std::string what = std::string(::sigabbrev_np(c.signal)) + (c.box.empty() ? " without a box" : " over the box " + c.box);
            // A new folder for each case, so that settings saved by one case do not reach the
            // next.
            TempDir xdg;
            const std::string settings = xdg.file("embr/config.ekx");
            const std::string damage = "plain bytes, not a cipher text";
            if (c.damagedSettings)
                xdg.write("embr/config.ekx", damage);
            // Removes the data packed by the case before. Without this the last case would find
            // data and never show its fatal box.
            std::filesystem::remove_all(root.file("work"));
            if (c.data)
                pack(EMBR_SAMPLE_DATA);

            auto client = start(xdg.path());
            if (c.box.empty())
                ASSERT_TRUE(client->waitForOutput("[client] running on linux")) << what << client->output() << client->errors();
            else
                ASSERT_TRUE(waitUntil([&] { return !user->windowsNamed(c.box).empty(); })) << what << client->output() << client->errors();
            client->signal(c.signal);
            ASSERT_TRUE(client->waitForExit()) << what << client->output();
            EXPECT_EQ(client->exitStatus(), c.status) << what << client->output() << client->errors();
            // Without a box the main window's title is looked for instead, so each case checks
            // that what was on the screen has gone.
            EXPECT_TRUE(user->windowsNamed(c.box.empty() ? "Emberfall 1.0" : c.box).empty()) << what;
            if (c.status != 0)
                continue;
            // Ended as a close does: the modules' terminate handlers ran and the settings were saved,
            // in place of a damaged file too.
            EXPECT_NE(client->output().find("[client] terminating"), std::string::npos) << what << client->output();
            // In the first case no settings file existed before, so its presence is the proof of
            // saving. In the damaged cases the file was there all along, and the comparison of its
            // content below is what counts.
            ASSERT_TRUE(std::filesystem::is_regular_file(settings)) << what;
            std::ifstream in(settings, std::ios::binary);
            const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(saved, damage) << what;
        }
    }

    TEST_F(MainTest, ASettingsFolderThatCannotBeMadeIsNamedAndNoBoxIsShown)
    {
        pack(EMBR_SAMPLE_DATA);
        TempDir xdg;
        ASSERT_TRUE(std::filesystem::create_directory(xdg.file("read-only")));
        // Read and execute let the owner list and enter the folder, but without write nothing can
        // be created in it.
        std::filesystem::permissions(xdg.file("read-only"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        xdg.write("a-file", "in the way");
        // Two ways for the creation of the embr folder to fail: a parent that may not be written,
        // and a parent that is a regular file. The second text of each pair is the system's
        // reason, expected in the client's message.
        const std::pair<std::string, std::string> cases[] = {
            { xdg.file("read-only"), "Permission denied" },
            { xdg.file("a-file"), "Not a directory" },
        };
        for (const auto& [dataHome, reason] : cases) {
            // The last argument holds the client to file permissions. A process with root's rights
            // would pass over the read-only bits and create the folder after all.
            auto client = start(dataHome, {}, true);
            // The start-up went on without waiting for a box.
            ASSERT_TRUE(client->waitForOutput("[client] running on linux")) << dataHome << client->output() << client->errors();
            const std::string output = client->output();
            EXPECT_NE(output.find(
                          "ERROR: Unable to set write directory '" + dataHome + "/embr': the folder cannot be created (" + reason + ")\n"),
                std::string::npos)
                << output;
            EXPECT_NE(output.find("WARNING: The settings will not be saved: "), std::string::npos) << output;
            // A folder that cannot be made must not be reported as damaged settings, neither in
            // the log nor on the error stream nor by a box.
            EXPECT_EQ(output.find("corrupted"), std::string::npos) << output;
            EXPECT_EQ(client->errors().find("corrupted"), std::string::npos) << client->errors();
            EXPECT_TRUE(user->windowsNamed("Error").empty());

            closeClient();
            ASSERT_TRUE(client->waitForExit()) << client->output();
            EXPECT_EQ(client->exitStatus(), 0) << client->output() << client->errors();
            // Looked at after the exit, because the settings are saved at shut-down and that must
            // not have made the folder either. Below a regular file exists() gives false and does
            // not throw.
            EXPECT_FALSE(std::filesystem::exists(dataHome + "/embr"));
        }
        std::filesystem::permissions(xdg.file("read-only"), std::filesystem::perms::owner_all);
    }

    // Reports, on every change, what the sample data's windows show, through the bound API only;
    // it prints the password field as it is drawn, never its text. It collects garbage on every
    // tick, so a function the sample modules hand to the engine without keeping it expires at once.
    const char* const kSampleUiProbe = R"(probeKeep = {}
local keep = probeKeep
local last = ''
local shot = false
local function find(id)
  return g_ui.getRootWidget():recursiveGetChildById(id)
end
local function lastLine(text)
  return text:match('([^\n]*)$')
end
local function lastTwoLines(text)
  local before, final = text:match('([^\n]*)\n([^\n]*)$')
  return (before or '') .. ' / ' .. (final or text)
end
local function state()
  if not (find('mainWindow') and find('loginWindow') and find('consoleWindow')) then
    return 'windows missing'
  end
  return 'account=' .. find('accountEdit'):getText() .. '|shown=' .. find('passwordEdit'):getDisplayedText()
    .. '|status=' .. find('statusLabel'):getText() .. '|console=' .. tostring(find('consoleWindow'):isVisible())
    .. '|last=' .. lastTwoLines(find('consoleOutput'):getText())
end
keep.report = function()
  collectgarbage('collect')
  local now = state()
  if now ~= last then
    last = now
    print('probe: ' .. now)
  end
  if not shot and lastLine(find('consoleOutput'):getText()) == '2' then
    shot = true
    g_app.doScreenshot('sample-ui.png')
    print('probe: screenshot')
  end
end
keep.event = g_dispatcher.cycleEvent(keep.report, 50)
)";

    // Drives the sample data by real key events and follows it through the probe's lines. Each
    // step waits for the state that the step before should produce, so keys are not typed ahead of
    // the client.
    TEST_F(MainTest, SampleDataLogsInThroughTheDialogAndEvaluatesInTheConsole)
    {
        std::filesystem::copy(EMBR_SAMPLE_DATA, root.file("plain"), std::filesystem::copy_options::recursive);
        // Priority 5000 puts the probe late among the modules while staying under 10000, which the
        // first test shows is not loaded.
        addModule("zz_probe", autoload(5000), kSampleUiProbe);
        pack();
        const std::string xdg = root.file("xdg");
        auto client = start(xdg);
        ASSERT_TRUE(client->waitForOutput("probe: account=|shown=|status=|console=false|last=")) << client->output() << client->errors();

        // Keys go where the pointer is: into the client's window.
        const std::vector<Window> windows = clientWindows(true);
        ASSERT_EQ(windows.size(), 1u);
        int x = 0, y = 0;
        Window child = 0;
        // Turns the point 10, 10 inside the client's window into coordinates of the root window,
        // which the pointer is moved by.
        XTranslateCoordinates(user->display(), windows.front(), DefaultRootWindow(user->display()), 10, 10, &x, &y, &child);
        user->movePointer(x, y);
        const auto type = [&](std::initializer_list<KeySym> keys) {
            for (KeySym key : keys)
                user->tap(key);
        };

        // No field is clicked first: the account field must hold the focus from the start for
        // these keys to arrive there.
        type({ XK_h, XK_e, XK_r, XK_o });
        ASSERT_TRUE(client->waitForOutput("probe: account=hero|shown=|")) << client->output();
        type({ XK_Tab, XK_s, XK_3, XK_c, XK_r, XK_e, XK_t });
        // Tab moves to the password field, and its six characters are drawn as six asterisks.
        ASSERT_TRUE(client->waitForOutput("probe: account=hero|shown=******|")) << client->output();
        // The login goes out: its status shows while the default account service is looked for,
        // and the failure to find it may replace the status before the probe's next look.
        type({ XK_Return });
        ASSERT_TRUE(waitUntil([&] {
            const std::string output = client->output();
            return output.find("|status=Logging in...|") != std::string::npos
                || output.find("|status=The account service cannot be found") != std::string::npos;
        })) << client->output();

        // Control is held down around the tap of t and released before the next keys, which would
        // otherwise arrive as shortcuts.
        user->key(XK_Control_L, true);
        user->tap(XK_t);
        user->key(XK_Control_L, false);
        ASSERT_TRUE(client->waitForOutput("|console=true|")) << client->output();
        // The plus comes from the keypad, so no Shift has to be held for it.
        type({ XK_1, XK_space, XK_KP_Add, XK_space, XK_1, XK_Return });
        // The probe joins the console's last two lines with " / ": the echoed input "> 1 + 1" and
        // the result "2" become "> 1 + 1 / 2".
        ASSERT_TRUE(client->waitForOutput("|last=> 1 + 1 / 2\n")) << client->output();
        ASSERT_TRUE(client->waitForOutput("probe: screenshot")) << client->output();
        // The probe prints its line right after asking for the screenshot, so the file itself is
        // waited for separately.
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_regular_file(xdg + "/embr/sample-ui.png"); }));
        // Keeps the picture in the test's own working directory, outside the temporary folder,
        // replacing one from an earlier run.
        std::filesystem::copy_file(xdg + "/embr/sample-ui.png", "sample-ui.png", std::filesystem::copy_options::overwrite_existing);

        closeClient();
        ASSERT_TRUE(client->waitForExit()) << client->output();
        EXPECT_EQ(client->exitStatus(), 0) << client->output() << client->errors();
        const std::string output = client->output() + client->errors();
        EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
        // The settings file is enciphered like every data file: read it through the data tool.
        const ProcessResult unpacked = runProcess({ EMBR_DATA_TOOL, "unpack", xdg + "/embr/config.ekx" }, "", {});
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
        const std::string& settings = unpacked.output;
        // The account name is remembered in the settings. Finding it also shows that the unpacked
        // text is readable, so the search for the password below means something.
        EXPECT_NE(settings.find("hero"), std::string::npos) << settings;
        for (const std::string& place : { output, settings })
            EXPECT_EQ(place.find("s3cret"), std::string::npos) << place;
    }
} // namespace
} // namespace embr::test
