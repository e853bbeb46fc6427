// The sample game interface in the client program, on an X server of the benchmark's own (Xvfb
// with Mesa's software OpenGL):
// - start to the login window: exec until the second loop turn that finds the login dialog
//   shown (the first turn's frame has drawn it), beside the same start on four empty modules
//   until their second turn (the floor: the engine's own start with no interface at all); the
//   ratio is the floor's time over ours;
// - character choice to the first map frame: from the key that chooses a character to the
//   second loop turn with the map, through the account service's token on HTTPS, the game
//   login and the map description of the fake game server (answered as soon as the login
//   arrives), both servers on 127.0.0.1; each run starts a client afresh, logged in untimed.
#include "common/FloorRatio.h"
#include "main/ClientProcess.h"
#include "main/SampleInterfaceWorld.h"
#include "support/TempDir.h"
#include "support/X11TestSession.h"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

using embr::test::ClientProcess;
using embr::test::SampleInterfaceWorld;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(30);

// Prints "probe: ready" on the second loop turn that finds what it waits for: the login dialog
// shown, or nothing at all. The first turn's frame has drawn it by then.
std::string readyProbe(bool waitForLogin)
{
    return std::string("local waitForLogin = ") + (waitForLogin ? "true" : "false") + R"(
probeKeep = {}
local turns = 0
probeKeep.tick = function()
  local login = g_ui.getRootWidget():recursiveGetChildById('loginWindow')
  if waitForLogin and not (login and login:isVisible()) then
    return
  end
  turns = turns + 1
  if turns == 2 then
    print('probe: ready')
    probeKeep.event:cancel()
  end
end
probeKeep.event = g_dispatcher.cycleEvent(probeKeep.tick, 1)
)";
}

// Tells when the character list is up, and the second loop turn with the map.
const char* const kMapProbe = R"(probeKeep = {}
local up = false
local listed = false
local turns = 0
probeKeep.tick = function()
  if not up then
    up = true
    print('probe: up')
  end
  local root = g_ui.getRootWidget()
  local list = root:recursiveGetChildById('characterList')
  if not listed and list and list:getChildCount() == 2 and root:recursiveGetChildById('charactersWindow'):isVisible() then
    listed = true
    print('probe: characters')
  end
  if root:recursiveGetChildById('gameMap') then
    turns = turns + 1
    if turns == 2 then
      print('probe: map frame')
    end
  end
end
probeKeep.event = g_dispatcher.cycleEvent(probeKeep.tick, 1)
)";

std::unique_ptr<ClientProcess> startClient(const std::string& workDir, const std::string& home, const std::string& dataHome)
{
    ClientProcess::Options options;
    options.program = EMBR_CLIENT_PROGRAM;
    options.workDir = workDir;
    options.home = home;
    options.xdgDataHome = dataHome;
    return std::make_unique<ClientProcess>(options);
}

void endClient(ClientProcess& client)
{
    client.signal(SIGTERM);
    if (!client.waitForExit())
        client.signal(SIGKILL);
}

// Exec to "probe: ready"; zero when it never came.
FloorRatio::Duration timeToReady(const SampleInterfaceWorld& world, std::string& error)
{
    const Clock::time_point start = Clock::now();
    auto client = startClient(world.workDir(), world.home(0), world.dataHome(0));
    const bool ready = client->started() && client->waitForOutput("probe: ready\n", kPatience);
    const Clock::time_point end = Clock::now();
    if (!ready)
        error = "the client was not ready within 30 s: " + client->output() + client->errors();
    endClient(*client);
    return ready ? std::chrono::duration_cast<FloorRatio::Duration>(end - start) : FloorRatio::Duration {};
}

// The keys go with the pointer: into the client's window.
bool pointAtClient(embr::test::X11TestSession& user)
{
    const std::vector<Window> windows = user.windowsNamed("Emberfall 1.0");
    if (windows.size() != 1)
        return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(user.display(), windows.front(), DefaultRootWindow(user.display()), 10, 10, &x, &y, &child);
    user.movePointer(x, y);
    return true;
}

bool haveDisplay(benchmark::State& state)
{
    if (!embr::test::X11TestSession::server().running()) {
        state.SkipWithError(("no X server (Xvfb): " + embr::test::X11TestSession::server().error()).c_str());
        return false;
    }
    return true;
}

void BM_StartToLoginWindowBesideEmptyModules(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    std::string error;
    SampleInterfaceWorld ours;
    if (!ours.prepare(EMBR_SAMPLE_DATA, EMBR_DATA_TOOL, EMBR_SAMPLE_SERVER, readyProbe(true), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The floor's data: the four modules the program requires, empty, and the probe.
    embr::test::TempDir empty;
    for (const char* name : { "corelib", "gamelib", "client", "game_interface" })
        empty.write(std::string("plain/") + name + "/" + name + ".egx", std::string("Module\n  name: ") + name + "\n");
    SampleInterfaceWorld floor;
    if (!floor.prepare(empty.file("plain"), EMBR_DATA_TOOL, EMBR_SAMPLE_SERVER, readyProbe(false), error)) {
        state.SkipWithError(error.c_str());
        return;
    }

    // The rates are starts per second: their inverses are each one's time.
    FloorRatio ratio("ratio", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run([&] { return timeToReady(ours, error); }, [&] { return timeToReady(floor, error); });
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (error.empty())
        ratio.report(state, 1);
}
BENCHMARK(BM_StartToLoginWindowBesideEmptyModules)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CharacterChoiceToFirstMapFrame(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    embr::test::X11TestSession user;
    double tokenTotal = 0, mapTotal = 0;
    for (auto _ : state) {
        SampleInterfaceWorld world;
        std::string error;
        if (!world.prepare(EMBR_SAMPLE_DATA, EMBR_DATA_TOOL, EMBR_SAMPLE_SERVER, kMapProbe, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto client = startClient(world.workDir(), world.home(0), world.dataHome(0));
        if (!client->waitForOutput("probe: up\n", kPatience) || !pointAtClient(user)) {
            state.SkipWithError(("the client did not come up: " + client->output() + client->errors()).c_str());
            endClient(*client);
            return;
        }
        for (char c : std::string(SampleInterfaceWorld::kAccount))
            user.tap(static_cast<KeySym>(c));
        user.tap(XK_Tab);
        for (char c : std::string(SampleInterfaceWorld::kPassword))
            user.tap(static_cast<KeySym>(c));
        user.tap(XK_Return);
        if (!client->waitForOutput("probe: characters\n", kPatience)) {
            state.SkipWithError(("no character list: " + client->output() + client->errors()).c_str());
            endClient(*client);
            return;
        }

        const Clock::time_point chosen = Clock::now();
        user.tap(XK_Return);
        // The server logs the game login as it lets the player in and sends the world.
        const bool loggedIn = world.serverLogged(": login of ");
        const Clock::time_point login = Clock::now();
        const bool shown = loggedIn && client->waitForOutput("probe: map frame\n", kPatience);
        const Clock::time_point frame = Clock::now();
        endClient(*client);
        if (!shown) {
            state.SkipWithError(("no map frame: " + client->output() + client->errors()).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(frame - chosen).count());
        tokenTotal += std::chrono::duration<double, std::milli>(login - chosen).count();
        mapTotal += std::chrono::duration<double, std::milli>(frame - login).count();
    }
    const double runs = static_cast<double>(state.iterations());
    // Choice to the game login at the server (the token's round trip and the connection), and
    // from there to the frame (the map's bytes, their reading and the first draw).
    state.counters["to_login_ms"] = tokenTotal / runs;
    state.counters["to_frame_ms"] = mapTotal / runs;
}
// Every run makes a key, a certificate authority and a client: a few runs are enough.
BENCHMARK(BM_CharacterChoiceToFirstMapFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
