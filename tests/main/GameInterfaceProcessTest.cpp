// The sample data's game interface end to end, in client programs on the test's own X server
// against the sample server program (tools/sampleserver) started for the test: the login dialog
// against its HTTPS account service (its certificate trusted through the environment the clients
// inherit), the character list, a game token that enters its game server, the map of the small
// world read back from the window, a step drawn at the pace of the server's speed formula, a
// second client that sees the first walk and talk, and the logout back to the login; then the
// refusals, a game server that is gone and an account service that is gone.
#include "ClientProcess.h"
#include "SampleInterfaceWorld.h"
#include "support/WaitUntil.h"
#include "support/X11TestSession.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    using World = SampleInterfaceWorld;
    using Rgb = SampleInterfaceWorld::Rgb;

    // Reports, on every change, what the interface shows, through the bound API only. Functions
    // handed to the engine are kept in a global table; garbage is collected on every tick, so a
    // callback the sample modules dropped would expire at once.
    const char* const kProbe = R"(probeKeep = {}
local keep = probeKeep
local last = ''
local frames = 0
local shot = false
local function find(id)
  return g_ui.getRootWidget():recursiveGetChildById(id)
end
local function visible(id)
  local w = find(id)
  return w ~= nil and w:isVisible()
end
local function lastLine(text)
  return text:match('([^\n]*)$')
end
local function rows()
  local list = find('characterList')
  local out = {}
  for _, row in ipairs(list:getChildren()) do
    out[#out + 1] = row:getChildById('nameLabel'):getText() .. '@' .. row:getChildById('worldLabel'):getText()
      .. (row:isFocused() and '*' or '')
  end
  return table.concat(out, ',')
end
-- The other creatures the client knows around its player: name@x,y,z/direction, sorted.
local function others()
  local player = g_game.getLocalPlayer()
  if not player then
    return ''
  end
  local out = {}
  for _, creature in ipairs(g_map.getSpectators(player:getPosition(), false)) do
    if not creature:isLocalPlayer() then
      local p = creature:getPosition()
      out[#out + 1] = creature:getName() .. '@' .. p.x .. ',' .. p.y .. ',' .. p.z .. '/' .. tostring(creature:getDirection())
    end
  end
  table.sort(out)
  return table.concat(out, ';')
end
local function state()
  local text = 'login=' .. tostring(visible('loginWindow')) .. '|status=' .. find('loginWindow'):getChildById('statusLabel'):getText()
    .. '|characters=' .. tostring(visible('charactersWindow')) .. ':' .. rows()
    .. '|characterStatus=' .. find('characterStatusLabel'):getText()
  local map = find('gameMap')
  if not map then
    return text .. '|game=false'
  end
  local r = map:getMapRect()
  local c = map:getCameraPosition()
  return text .. '|game=true|rect=' .. r.x .. ',' .. r.y .. ',' .. r.width .. ',' .. r.height .. '|camera='
    .. (c and (c.x .. ',' .. c.y .. ',' .. c.z) or 'none') .. '|others=' .. others() .. '|chat=' .. lastLine(find('chatOutput'):getText())
end
keep.report = function()
  collectgarbage('collect')
  local ok, now = pcall(state)
  if not ok then
    now = 'error ' .. tostring(now)
  end
  if now ~= last then
    last = now
    print('probe: ' .. now)
  end
  if find('gameMap') then
    frames = frames + 1
    if frames == 20 and not shot then
      shot = true
      g_app.doScreenshot('game-ui.png')
      print('probe: screenshot')
    end
  else
    frames = 0
  end
end
keep.event = g_dispatcher.cycleEvent(keep.report, 50)
-- A step of the local player as it is drawn: from the first frame it walks to the first it
-- stands, the distinct offsets its picture took on the way and the duration the step was given.
local stepStart = nil
local offsets = {}
local duration = 0
keep.step = function()
  local player = g_game.getLocalPlayer()
  if not player or not g_game.isOnline() then
    return
  end
  local walking = player:isWalking()
  if walking and not stepStart then
    stepStart = g_clock.millis()
    offsets = {}
    duration = player:getStepDuration(false, 8, true)
  end
  if stepStart then
    local o = player:getWalkOffset()
    offsets[o.x .. ',' .. o.y] = true
  end
  if stepStart and not walking then
    local count = 0
    for _ in pairs(offsets) do
      count = count + 1
    end
    print('probe-step: took=' .. (g_clock.millis() - stepStart) .. '|duration=' .. duration .. '|offsets=' .. count .. '|')
    stepStart = nil
  end
end
keep.stepEvent = g_dispatcher.cycleEvent(keep.step, 10)
)";

    class GameInterfaceProcessTest : public X11DisplayTest {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(X11DisplayTest::SetUp());
            m_world = std::make_unique<SampleInterfaceWorld>();
        }

        void TearDown() override
        {
            for (auto& client : m_clients)
                client.reset();
            m_world.reset();
            m_secondUser.reset();
            m_secondDisplay.reset();
            X11DisplayTest::TearDown();
        }

        void prepare()
        {
            std::string error;
            ASSERT_TRUE(m_world->prepare(EMBR_SAMPLE_DATA, EMBR_DATA_TOOL, EMBR_SAMPLE_SERVER, kProbe, error)) << error;
        }

        // Client n on display n (the second one an X server of the test's own: a client
        // refuses a second copy on its display), its window found, the pointer in it: keys go
        // with the pointer.
        void start(int n)
        {
            if (n == 1 && !m_secondDisplay) {
                m_secondDisplay = std::make_unique<XvfbServer>("1280x1024x24", XvfbServer::Role::Extra);
                ASSERT_TRUE(m_secondDisplay->running()) << "no second X server: " << m_secondDisplay->error();
                m_secondUser = std::make_unique<X11TestSession>(m_secondDisplay->display());
                ASSERT_NE(m_secondUser->display(), nullptr) << m_secondDisplay->display();
            }
            ClientProcess::Options options;
            options.program = EMBR_CLIENT_PROGRAM;
            options.workDir = m_world->workDir();
            options.home = m_world->home(n);
            options.xdgDataHome = m_world->dataHome(n);
            if (n == 1)
                options.display = m_secondDisplay->display();
            m_clients[n] = std::make_unique<ClientProcess>(options);
            ASSERT_TRUE(m_clients[n]->started());
            ASSERT_TRUE(waitFor(n, "probe: login=true|")) << m_clients[n]->output() << m_clients[n]->errors();
            Window found = 0;
            ASSERT_TRUE(waitUntil([&] {
                const std::vector<Window> windows = session(n).windowsNamed("Emberfall 1.0");
                found = windows.empty() ? 0 : windows.front();
                return found != 0;
            }));
            m_windows[n] = found;
            int x = 0, y = 0;
            Window child = 0;
            Display* display = session(n).display();
            XTranslateCoordinates(display, found, DefaultRootWindow(display), 10, 10, &x, &y, &child);
            session(n).movePointer(x, y);
        }

        X11TestSession& session(int n) { return n == 0 ? *user : *m_secondUser; }

        void type(int n, std::initializer_list<KeySym> keys)
        {
            for (KeySym key : keys)
                session(n).tap(key);
        }
        // Capitals with Shift held, as a player types them.
        void typeText(int n, const std::string& text)
        {
            for (char c : text) {
                const bool capital = c >= 'A' && c <= 'Z';
                if (capital)
                    session(n).key(XK_Shift_L, true);
                session(n).tap(c == ' ' ? XK_space : static_cast<KeySym>(capital ? c - 'A' + 'a' : c));
                if (capital)
                    session(n).key(XK_Shift_L, false);
            }
        }
        void withControl(int n, KeySym key)
        {
            session(n).key(XK_Control_L, true);
            session(n).tap(key);
            session(n).key(XK_Control_L, false);
        }

        void logIn(int n, const std::string& password = World::kPassword)
        {
            typeText(n, World::kAccount);
            type(n, { XK_Tab });
            typeText(n, password);
            type(n, { XK_Return });
        }

        ClientProcess& client(int n) { return *m_clients[n]; }

        // An arrow key in client n, and its step to the square drawn to its end.
        void walk(int n, KeySym key, const std::string& to)
        {
            const size_t from = mark(n);
            type(n, { key });
            ASSERT_TRUE(waitFor(n, "|camera=" + to + "|", from)) << client(n).output();
            ASSERT_TRUE(waitFor(n, "probe-step: ", from)) << client(n).output();
        }

        // The text in what client n printed from the mark on (by default: from its start).
        bool waitFor(int n, const std::string& text, size_t mark = 0)
        {
            ClientProcess& c = *m_clients[n];
            return waitUntil([&] { return c.output().find(text, mark) != std::string::npos || c.exited(); }, std::chrono::seconds(20))
                && c.output().find(text, mark) != std::string::npos;
        }
        size_t mark(int n) { return m_clients[n]->output().size(); }

        // The latest line of client n starting with the prefix that holds the text.
        std::string lastReport(int n, const std::string& holding, const std::string& prefix = "probe: ")
        {
            std::istringstream in(m_clients[n]->output());
            std::string found;
            for (std::string line; std::getline(in, line);)
                if (line.rfind(prefix, 0) == 0 && line.find(holding) != std::string::npos)
                    found = line;
            return found;
        }

        static std::string field(const std::string& report, const std::string& name)
        {
            const size_t at = report.find("|" + name + "=");
            const size_t first = report.find(": " + name + "=");
            const size_t from = at != std::string::npos ? at + name.size() + 2 : first != std::string::npos ? first + name.size() + 3 : 0;
            if (at == std::string::npos && first == std::string::npos)
                return {};
            return report.substr(from, report.find('|', from) - from);
        }

        // The colour of a window pixel, read back from the X server.
        Rgb pixel(Window window, int x, int y)
        {
            XImage* image = XGetImage(user->display(), window, x, y, 1, 1, AllPlanes, ZPixmap);
            if (!image)
                return { -1, -1, -1 };
            const unsigned long value = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            return { static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF) };
        }

        static bool near(const Rgb& got, const Rgb& want)
        {
            return std::abs(got.r - want.r) <= 6 && std::abs(got.g - want.g) <= 6 && std::abs(got.b - want.b) <= 6;
        }
        static std::string text(const Rgb& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

        void stop(int n)
        {
            m_clients[n]->signal(SIGTERM);
            ASSERT_TRUE(m_clients[n]->waitForExit()) << m_clients[n]->output();
            EXPECT_EQ(m_clients[n]->exitStatus(), 0) << m_clients[n]->output() << m_clients[n]->errors();
            const std::string output = m_clients[n]->output() + m_clients[n]->errors();
            EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
            EXPECT_EQ(output.find(World::kPassword), std::string::npos) << output;
        }

        std::unique_ptr<SampleInterfaceWorld> m_world;
        std::unique_ptr<ClientProcess> m_clients[2];
        Window m_windows[2] = { 0, 0 };
        std::unique_ptr<XvfbServer> m_secondDisplay;
        std::unique_ptr<X11TestSession> m_secondUser;
    };

    const std::string kList = "|characters=true:Knight Ann@Emberland*,Mage Bo@Emberland,Lost Cy@" + std::string(World::kForeignWorld) + "|";

    TEST_F(GameInterfaceProcessTest, LogsInSeesTheMapWalksAtTheServersPaceTalksAndLogsOut)
    {
        ASSERT_NO_FATAL_FAILURE(prepare());
        ASSERT_NO_FATAL_FAILURE(start(0));
        ASSERT_TRUE(waitFor(0, "probe: login=true|status=|characters=false:|")) << client(0).output();

        // The web login: the account service's character list replaces the dialog.
        logIn(0);
        ASSERT_TRUE(waitFor(0, kList)) << client(0).output() << m_world->server().output();
        EXPECT_NE(lastReport(0, "characters=true").find("login=false"), std::string::npos) << client(0).output();
        EXPECT_TRUE(m_world->serverLogged("POST /auth/login account hero: logged in")) << m_world->server().output();

        // The second character: its token, then the game login with the token.
        type(0, { XK_Down });
        ASSERT_TRUE(waitFor(0, "Knight Ann@Emberland,Mage Bo@Emberland*,")) << client(0).output();
        type(0, { XK_Return });
        ASSERT_TRUE(m_world->serverLogged("login of Mage Bo (account hero) as 0x10000001 at 100,100,7")) << m_world->server().output();

        // The game starts with the map around the player.
        ASSERT_TRUE(waitFor(0, "|game=true|")) << client(0).output();
        ASSERT_TRUE(waitFor(0, "|camera=100,100,7|")) << client(0).output();
        ASSERT_TRUE(waitFor(0, "probe: screenshot")) << client(0).output();
        const std::string screenshot = m_world->settingsFolder(0) + "/game-ui.png";
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_regular_file(screenshot); }));
        std::filesystem::copy_file(screenshot, "game-ui.png", std::filesystem::copy_options::overwrite_existing);
        EXPECT_NE(lastReport(0, "|game=true|").find("login=false"), std::string::npos);

        // Grass west of the player's column, sand east of it, a quarter of the map's height
        // down: away from the player and from the chat at the bottom.
        const std::string rect = field(lastReport(0, "|rect="), "rect");
        int left = 0, top = 0, width = 0, height = 0;
        ASSERT_EQ(std::sscanf(rect.c_str(), "%d,%d,%d,%d", &left, &top, &width, &height), 4) << rect;
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        const int row = top + height / 4;
        const Rgb west = pixel(m_windows[0], left + width / 4, row);
        const Rgb east = pixel(m_windows[0], left + width * 3 / 4, row);
        EXPECT_TRUE(near(west, World::kGrass)) << text(west) << " in " << rect;
        EXPECT_TRUE(near(east, World::kSand)) << text(east) << " in " << rect;

        // An arrow key: a step north onto grass, the camera following, the picture moving
        // square by square at the pace of the login's speed formula (600 ms on grass), not at
        // the one of no formula (150 s).
        type(0, { XK_Up });
        EXPECT_TRUE(waitFor(0, "|camera=100,99,7|")) << client(0).output();
        ASSERT_TRUE(waitFor(0, "probe-step: ")) << client(0).output();
        const std::string step = lastReport(0, "took=", "probe-step: ");
        const int took = std::atoi(field(step, "took").c_str());
        const int duration = std::atoi(field(step, "duration").c_str());
        EXPECT_GE(duration, 500) << step;
        EXPECT_LE(duration, 700) << step;
        EXPECT_LE(took, 2 * duration) << step;
        // The picture moves during the step (a stalled one shows one offset); a machine under
        // load draws few frames of it, so no more is asked: the pace is the checks above.
        EXPECT_GE(std::atoi(field(step, "offsets").c_str()), 2) << step;

        // The chat line: the server relays the talk to the players in view, the speaker too.
        typeText(0, "hi all");
        type(0, { XK_Return });
        EXPECT_TRUE(waitFor(0, "|chat=Mage Bo: hi all\n")) << client(0).output();
        EXPECT_TRUE(m_world->serverLogged("Mage Bo talks (mode 1), heard by 1")) << m_world->server().output();

        // Ctrl+L: the logout reaches the server, whose close ends the game and brings the login
        // back.
        const size_t beforeEnd = mark(0);
        withControl(0, XK_l);
        ASSERT_TRUE(m_world->serverLogged("logout of Mage Bo")) << m_world->server().output();
        ASSERT_TRUE(waitFor(0, "probe: login=true|", beforeEnd)) << client(0).output();
        EXPECT_NE(lastReport(0, "probe: login=true|").find("|game=false"), std::string::npos) << client(0).output();
        // The keys reach the dialog again: its password is still there, the service answers anew.
        const size_t beforeList = mark(0);
        type(0, { XK_Return });
        ASSERT_TRUE(waitFor(0, kList, beforeList)) << client(0).output();

        ASSERT_NO_FATAL_FAILURE(stop(0));
        EXPECT_TRUE(m_world->stopServer()) << m_world->server().output();
        const ProcessResult unpacked = runProcess({ EMBR_DATA_TOOL, "unpack", m_world->settingsFolder(0) + "/config.ekx" }, "", {});
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
        EXPECT_NE(unpacked.output.find(World::kAccount), std::string::npos) << unpacked.output;
        EXPECT_EQ(unpacked.output.find(World::kPassword), std::string::npos) << unpacked.output;
        EXPECT_EQ(m_world->server().output().find(World::kPassword), std::string::npos) << m_world->server().output();
    }

    TEST_F(GameInterfaceProcessTest, ASecondClientSeesTheFirstAppearWalkTurnTalkAndLeave)
    {
        ASSERT_NO_FATAL_FAILURE(prepare());
        ASSERT_NO_FATAL_FAILURE(start(0));
        ASSERT_NO_FATAL_FAILURE(start(1));

        // The second client plays the second character, in the middle of the map, alone.
        logIn(1);
        ASSERT_TRUE(waitFor(1, kList)) << client(1).output() << m_world->server().output();
        type(1, { XK_Down });
        ASSERT_TRUE(waitFor(1, "Knight Ann@Emberland,Mage Bo@Emberland*,")) << client(1).output();
        type(1, { XK_Return });
        ASSERT_TRUE(waitFor(1, "|camera=100,100,7|others=|")) << client(1).output() << m_world->server().output();

        // The first plays the first character, placed on the nearest free square: each sees the
        // other, facing south as players enter.
        logIn(0);
        ASSERT_TRUE(waitFor(0, kList)) << client(0).output();
        type(0, { XK_Return });
        ASSERT_TRUE(m_world->serverLogged("login of Knight Ann (account hero) as 0x10000002 at 99,99,7")) << m_world->server().output();
        ASSERT_TRUE(waitFor(0, "|camera=99,99,7|others=Mage Bo@100,100,7/2|")) << client(0).output();
        ASSERT_TRUE(waitFor(1, "|others=Knight Ann@99,99,7/2|")) << client(1).output();

        // A step north: the second client sees the creature on its new square, facing north.
        ASSERT_NO_FATAL_FAILURE(walk(0, XK_Up, "99,98,7"));
        EXPECT_TRUE(waitFor(1, "|others=Knight Ann@99,98,7/0|")) << client(1).output();

        // Ctrl+Right turns it east where it stands.
        size_t from = mark(1);
        withControl(0, XK_Right);
        EXPECT_TRUE(waitFor(1, "|others=Knight Ann@99,98,7/1|", from)) << client(1).output() << m_world->server().output();

        // Two steps to the square north of the second player, then one onto it: refused, both
        // clients keep the first player where it stood.
        ASSERT_NO_FATAL_FAILURE(walk(0, XK_Right, "100,98,7"));
        ASSERT_NO_FATAL_FAILURE(walk(0, XK_Down, "100,99,7"));
        EXPECT_TRUE(waitFor(1, "|others=Knight Ann@100,99,7/2|")) << client(1).output();
        type(0, { XK_Down });

        // The chat line reaches the other client's chat, the speaker named; the server reads it
        // after the refused step.
        typeText(0, "hello Bo");
        type(0, { XK_Return });
        EXPECT_TRUE(waitFor(1, "|chat=Knight Ann: hello Bo\n")) << client(1).output();
        EXPECT_TRUE(waitFor(0, "|chat=Knight Ann: hello Bo\n")) << client(0).output();
        EXPECT_TRUE(m_world->serverLogged("Knight Ann talks (mode 1), heard by 2")) << m_world->server().output();
        EXPECT_NE(lastReport(1, "|others=").find("|others=Knight Ann@100,99,7/2|"), std::string::npos) << client(1).output();
        EXPECT_NE(lastReport(0, "|camera=").find("|camera=100,99,7|"), std::string::npos) << client(0).output();

        // The logout: the creature leaves the second client's map.
        from = mark(1);
        withControl(0, XK_l);
        ASSERT_TRUE(m_world->serverLogged("logout of Knight Ann")) << m_world->server().output();
        ASSERT_TRUE(waitFor(0, "probe: login=true|")) << client(0).output();
        EXPECT_TRUE(waitFor(1, "|others=|", from)) << client(1).output();
        EXPECT_NE(lastReport(1, "|game=").find("|camera=100,100,7|"), std::string::npos) << client(1).output();

        ASSERT_NO_FATAL_FAILURE(stop(0));
        ASSERT_NO_FATAL_FAILURE(stop(1));
        EXPECT_TRUE(m_world->stopServer()) << m_world->server().output();
        EXPECT_EQ(m_world->server().output().find(World::kPassword), std::string::npos) << m_world->server().output();
    }

    TEST_F(GameInterfaceProcessTest, RefusalsAGoneGameServerAndAGoneAccountServiceShowAsText)
    {
        ASSERT_NO_FATAL_FAILURE(prepare());
        std::string error;
        ASSERT_TRUE(m_world->nameDeadGamePort(EMBR_DATA_TOOL, 0, error)) << error;
        ASSERT_NO_FATAL_FAILURE(start(0));
        ASSERT_TRUE(waitFor(0, "probe: login=true|status=|")) << client(0).output() << client(0).errors();

        // A wrong password: the service's refusal in the dialog.
        logIn(0, "not-it");
        ASSERT_TRUE(waitFor(0, "probe: login=true|status=The account name or the password is wrong.|characters=false:|"))
            << client(0).output();

        // The right one, and the character list; Escape goes back to the dialog.
        for (size_t i = 0; i < std::string("not-it").size(); ++i)
            type(0, { XK_BackSpace });
        typeText(0, World::kPassword);
        type(0, { XK_Return });
        ASSERT_TRUE(waitFor(0, kList)) << client(0).output();
        const size_t beforeBack = mark(0);
        type(0, { XK_Escape });
        ASSERT_TRUE(waitFor(0, "probe: login=true|status=|characters=false:|", beforeBack)) << client(0).output();

        // Once more, and the character on the world the server does not serve: its refusal,
        // braces and all, is shown as text in the list, where the choice can be made again.
        const size_t beforeList = mark(0);
        type(0, { XK_Return });
        ASSERT_TRUE(waitFor(0, kList, beforeList)) << client(0).output();
        type(0, { XK_Down, XK_Down });
        ASSERT_TRUE(waitFor(0, "Lost Cy@" + std::string(World::kForeignWorld) + "*|")) << client(0).output();
        type(0, { XK_Return });
        ASSERT_TRUE(waitFor(0, std::string("|characterStatus=The world ") + World::kForeignWorld + " is not served here.|game=false"))
            << client(0).output();

        // The settings name a game port where nothing listens: the game login's connection is
        // refused, shown in the dialog.
        type(0, { XK_Up });
        type(0, { XK_Return });
        ASSERT_TRUE(waitFor(0, "probe: login=true|status=The connection to the game server failed: ")) << client(0).output();
        EXPECT_NE(lastReport(0, "probe: login=true|status=The connection").find("|game=false"), std::string::npos) << client(0).output();

        // And a login to the account service that is gone fails at once with its cause.
        ASSERT_TRUE(m_world->stopServer()) << m_world->server().output();
        const auto asked = std::chrono::steady_clock::now();
        type(0, { XK_Return });
        ASSERT_TRUE(waitFor(0, "probe: login=true|status=The account service cannot be reached: ")) << client(0).output();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));

        ASSERT_NO_FATAL_FAILURE(stop(0));
    }

} // namespace
} // namespace embr::test
