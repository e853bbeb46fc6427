// The sample data's game interface end to end, in the client program on the test's own X
// server: the login dialog against an HTTPS account service of the test's own (its certificate
// made here, trusted through the environment the client inherits), the character list, a game
// token that enters a fake game server on 127.0.0.1 as the session key, the map of the small
// world read back from the window, a step and a chat line reaching the server, the server's talk
// in the chat output, and the logout back to the login.
#include "ClientProcess.h"
#include "SampleInterfaceWorld.h"
#include "support/ServerMessageBuilder.h"
#include "support/X11TestSession.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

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
    .. (c and (c.x .. ',' .. c.y .. ',' .. c.z) or 'none') .. '|chat=' .. lastLine(find('chatOutput'):getText())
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
)";

    class GameInterfaceProcessTest : public X11DisplayTest {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(X11DisplayTest::SetUp());
            if (!programExists("openssl"))
                GTEST_FAIL() << "the openssl command, which makes the test's certificates, is missing";
            m_world = std::make_unique<SampleInterfaceWorld>();
        }

        void TearDown() override
        {
            m_client.reset();
            m_world.reset();
            X11DisplayTest::TearDown();
        }

        void prepare()
        {
            std::string error;
            ASSERT_TRUE(m_world->prepare(EMBR_SAMPLE_DATA, EMBR_DATA_TOOL, kProbe, error)) << error;
        }

        void start()
        {
            ClientProcess::Options options;
            options.program = EMBR_CLIENT_PROGRAM;
            options.workDir = m_world->workDir();
            options.home = m_world->home();
            options.xdgDataHome = m_world->dataHome();
            m_client = std::make_unique<ClientProcess>(options);
            ASSERT_TRUE(m_client->started());
        }

        Window clientWindow()
        {
            const std::vector<Window> windows = user->windowsNamed("Emberfall 1.0");
            return windows.size() == 1 ? windows.front() : 0;
        }

        void type(std::initializer_list<KeySym> keys)
        {
            for (KeySym key : keys)
                user->tap(key);
        }
        void typeText(const std::string& text)
        {
            for (char c : text)
                user->tap(c == ' ' ? XK_space : static_cast<KeySym>(c));
        }
        void withControl(KeySym key)
        {
            user->key(XK_Control_L, true);
            user->tap(key);
            user->key(XK_Control_L, false);
        }

        // Into the client's window, where the keys go with the pointer.
        void pointAtClient(Window window)
        {
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(user->display(), window, DefaultRootWindow(user->display()), 10, 10, &x, &y, &child);
            user->movePointer(x, y);
        }

        void logIn()
        {
            typeText(World::kAccount);
            type({ XK_Tab });
            typeText(World::kPassword);
            type({ XK_Return });
        }

        // The text in what the client printed from the mark on (by default: from its start).
        bool waitFor(const std::string& text, size_t mark = 0)
        {
            return waitUntil([&] { return m_client->output().find(text, mark) != std::string::npos || m_client->exited(); },
                       std::chrono::seconds(20))
                && m_client->output().find(text, mark) != std::string::npos;
        }
        size_t mark() { return m_client->output().size(); }

        // The latest report of the probe that holds the text.
        std::string lastReport(const std::string& holding)
        {
            std::istringstream in(m_client->output());
            std::string found;
            for (std::string line; std::getline(in, line);)
                if (line.rfind("probe: ", 0) == 0 && line.find(holding) != std::string::npos)
                    found = line;
            return found;
        }

        static std::string field(const std::string& report, const std::string& name)
        {
            const size_t at = report.find("|" + name + "=");
            if (at == std::string::npos)
                return {};
            const size_t from = at + name.size() + 2;
            return report.substr(from, report.find('|', from) - from);
        }

        bool serverReceived(const std::string& message)
        {
            return waitUntil([&] {
                for (const std::string& got : m_world->game()->clientMessages())
                    if (got == message)
                        return true;
                return false;
            });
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

        std::unique_ptr<SampleInterfaceWorld> m_world;
        std::unique_ptr<ClientProcess> m_client;
    };

    TEST_F(GameInterfaceProcessTest, LogsInChoosesACharacterShowsTheMapWalksChatsAndLogsOut)
    {
        ASSERT_NO_FATAL_FAILURE(prepare());
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(waitFor("probe: login=true|status=|characters=false:|")) << m_client->output() << m_client->errors();
        const Window window = clientWindow();
        ASSERT_NE(window, 0u);
        pointAtClient(window);

        // The web login: the account service's character list replaces the dialog.
        logIn();
        ASSERT_TRUE(waitFor("|characters=true:Knight Ann@Emberland*,Mage Bo@Frostvale|")) << m_client->output();
        EXPECT_NE(lastReport("characters=true").find("login=false"), std::string::npos) << m_client->output();
        const std::vector<HttpsTestServer::Request> logins = m_world->web().requests();
        ASSERT_FALSE(logins.empty());
        EXPECT_EQ(logins.front().target, "/auth/login");
        EXPECT_NE(logins.front().body.find("\"login\":\"hero\""), std::string::npos) << logins.front().body;
        EXPECT_EQ(m_world->web().failedHandshakes(), 0);

        // The second character: its token request, then the game login with the token as the
        // session key and no password.
        type({ XK_Down });
        ASSERT_TRUE(waitFor("Knight Ann@Emberland,Mage Bo@Frostvale*|")) << m_client->output();
        type({ XK_Return });
        ASSERT_TRUE(waitUntil([&] { return m_world->game()->gameLogin().has_value(); }, std::chrono::seconds(20))) << m_client->output();
        const GameLogin login = *m_world->game()->gameLogin();
        EXPECT_EQ(login.error, "");
        EXPECT_EQ(login.sessionKey, World::kToken);
        EXPECT_EQ(login.characterName, "Mage Bo");
        EXPECT_EQ(login.protocolVersion, 860);
        const std::vector<HttpsTestServer::Request> all = m_world->web().requests();
        ASSERT_EQ(all.back().target, "/game-login/token");
        EXPECT_NE(all.back().body.find("\"characterName\":\"Mage Bo\""), std::string::npos) << all.back().body;
        EXPECT_NE(all.back().body.find("\"server\":\"Frostvale\""), std::string::npos) << all.back().body;

        // The game starts with the map around the player.
        m_world->game()->sendMessages({ World::gameStart() });
        ASSERT_TRUE(waitFor("|game=true|")) << m_client->output();
        ASSERT_TRUE(waitFor("|camera=100,100,7|")) << m_client->output();
        ASSERT_TRUE(waitFor("probe: screenshot")) << m_client->output();
        const std::string screenshot = m_world->settingsFolder() + "/game-ui.png";
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_regular_file(screenshot); }));
        std::filesystem::copy_file(screenshot, "game-ui.png", std::filesystem::copy_options::overwrite_existing);
        EXPECT_NE(lastReport("|game=true|").find("login=false"), std::string::npos);

        // Grass west of the player's column, sand east of it, a quarter of the map's height
        // down: away from the player and from the chat at the bottom.
        const std::string rect = field(lastReport("|rect="), "rect");
        int left = 0, top = 0, width = 0, height = 0;
        ASSERT_EQ(std::sscanf(rect.c_str(), "%d,%d,%d,%d", &left, &top, &width, &height), 4) << rect;
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        const int row = top + height / 4;
        const Rgb west = pixel(window, left + width / 4, row);
        const Rgb east = pixel(window, left + width * 3 / 4, row);
        EXPECT_TRUE(near(west, World::kGrass)) << text(west) << " in " << rect;
        EXPECT_TRUE(near(east, World::kSand)) << text(east) << " in " << rect;

        // An arrow key: a step north reaches the server.
        type({ XK_Up });
        EXPECT_TRUE(serverReceived(std::string(1, '\x65'))) << m_client->output();
        // The server lets it go: the map follows the player.
        m_world->game()->sendMessages({ World::stepNorth() });
        EXPECT_TRUE(waitFor("|camera=100,99,7|")) << m_client->output();

        // The chat line: "say" (mode 1), the text with its u16 length.
        typeText("hi all");
        type({ XK_Return });
        EXPECT_TRUE(serverReceived(std::string("\x96\x01\x06\x00", 4) + "hi all")) << m_client->output();

        // A server talk, braces and all, shows as the text it is.
        const std::string said = "{look, #ff0000} here";
        m_world->game()->sendMessages({ ServerMessageBuilder()
                                            .opcode(170)
                                            .string("Wolf")
                                            .u8(1)
                                            .position(World::kCentreX + 1, World::kCentreY, World::kFloor)
                                            .string(said)
                                            .bytes() });
        EXPECT_TRUE(waitFor("|chat=Wolf: " + said + "\n")) << m_client->output();

        // Ctrl+L: the logout reaches the server; its close ends the game and brings the login back.
        withControl(XK_l);
        ASSERT_TRUE(serverReceived(std::string(1, '\x14'))) << m_client->output();
        const size_t beforeEnd = mark();
        m_world->game()->framed().closePeer();
        ASSERT_TRUE(waitFor("probe: login=true|", beforeEnd)) << m_client->output();
        EXPECT_NE(lastReport("probe: login=true|").find("|game=false"), std::string::npos) << m_client->output();
        // The keys reach the dialog again: its password is still there, the service answers anew.
        const size_t beforeList = mark();
        type({ XK_Return });
        ASSERT_TRUE(waitFor("|characters=true:Knight Ann@Emberland*,Mage Bo@Frostvale|", beforeList)) << m_client->output();

        m_client->signal(SIGTERM);
        ASSERT_TRUE(m_client->waitForExit()) << m_client->output();
        EXPECT_EQ(m_client->exitStatus(), 0) << m_client->output() << m_client->errors();
        const std::string output = m_client->output() + m_client->errors();
        EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
        const ProcessResult unpacked = runProcess({ EMBR_DATA_TOOL, "unpack", m_world->settingsFolder() + "/config.ekx" }, "", {});
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
        EXPECT_NE(unpacked.output.find(World::kAccount), std::string::npos) << unpacked.output;
        for (const std::string& place : { output, unpacked.output }) {
            EXPECT_EQ(place.find(World::kPassword), std::string::npos) << place;
            EXPECT_EQ(place.find(World::kToken), std::string::npos) << place;
        }
    }

    TEST_F(GameInterfaceProcessTest, TheServicesRefusalsAndAFailedConnectionShowAsText)
    {
        m_world->refuseLogins(1);
        m_world->refuseTokens(1);
        ASSERT_NO_FATAL_FAILURE(prepare());
        // The settings name the fake server's port; with the server gone nothing listens there.
        m_world->dropGame();
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(waitFor("probe: login=true|status=|")) << m_client->output() << m_client->errors();
        const Window window = clientWindow();
        ASSERT_NE(window, 0u);
        pointAtClient(window);

        // The refusal's message, braces and all: no markup made a colour of it.
        logIn();
        ASSERT_TRUE(waitFor(std::string("probe: login=true|status=") + World::kRefusal + "|characters=false:|")) << m_client->output();

        // Again, and the character list; Escape goes back to the dialog.
        type({ XK_Return });
        ASSERT_TRUE(waitFor("|characters=true:Knight Ann@Emberland*,Mage Bo@Frostvale|")) << m_client->output();
        const size_t beforeBack = mark();
        type({ XK_Escape });
        ASSERT_TRUE(waitFor("probe: login=true|status=|characters=false:|", beforeBack)) << m_client->output();

        // Once more: the token is refused, its message shown as text in the list, where the
        // choice can be made again; the world's connection is refused then.
        const size_t beforeList = mark();
        type({ XK_Return });
        ASSERT_TRUE(waitFor("|characters=true:Knight Ann@Emberland*,Mage Bo@Frostvale|", beforeList)) << m_client->output();
        type({ XK_Return });
        ASSERT_TRUE(waitFor(std::string("|characterStatus=") + World::kRefusal + "|game=false")) << m_client->output();
        type({ XK_Return });
        ASSERT_TRUE(waitFor("probe: login=true|status=The connection to the game server failed: ")) << m_client->output();
        EXPECT_NE(lastReport("probe: login=true|status=The connection").find("|characters=false:|"), std::string::npos)
            << m_client->output();
        EXPECT_NE(lastReport("probe: login=true|status=The connection").find("|game=false"), std::string::npos) << m_client->output();

        m_client->signal(SIGTERM);
        ASSERT_TRUE(m_client->waitForExit()) << m_client->output();
        EXPECT_EQ(m_client->exitStatus(), 0) << m_client->output() << m_client->errors();
        const std::string output = m_client->output() + m_client->errors();
        EXPECT_EQ(output.find(World::kPassword), std::string::npos) << output;
    }

} // namespace
} // namespace embr::test
