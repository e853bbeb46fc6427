// g_game's logins from Lua on the real session: into a world of the fake game server on
// 127.0.0.1 (the login packet it receives, the logging state, the cancel), and into recordings
// the tests write (their version, the timeline as scripts see it, a recorded message handed to
// the parser).
#include "framework/net/InputMessage.h"

#include "client/objects/luavaluecasts_client.h"

#include "GameBindingsFixture.h"
#include "support/FakeGameServer.h"
#include "support/NetPoll.h"
#include "support/ReplayFileWriter.h"
#include "support/ServerMessageBuilder.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;
using R = ReplayFileWriter;

// Starts offline because each test makes its own session, either at a fake server it creates or
// from a recording it writes.
class GameBindingsLoginTest : public OfflineGameBindingsFixture {
protected:
    // Made once and shared by the tests, since generating a key pair is slow. The client and the
    // fake server must use the same pair, or the server could not read the login.
    static const RsaKeyPair& key()
    {
        static const RsaKeyPair pair = makeRsaKeyPair(1024);
        return pair;
    }

    // Gives any Lua value as text, so that nil, booleans and numbers are compared in the same way.
    // The argument is wrapped in tostring(...), so it has to be a single expression and not a
    // statement.
    std::string text(const std::string& expression)
    {
        g_lua.evalExpression("tostring(" + expression + ")");
        return g_lua.popAs<std::string>();
    }

    // Writes the file into the test's directory and returns the path there, which a script can
    // pass on.
    std::string recordingFile(const std::string& name, const std::string& bytes)
    {
        m_dir.write(name, bytes);
        return m_dir.file(name);
    }
};

TEST_F(GameBindingsLoginTest, AWorldLoginSendsItsValuesAndIsLoggingUntilCancelled)
{
    ASSERT_NO_THROW(loadIntoCrypt(key()));
    FakeGameServer server(key(), GameLoginLayout {});
    // The port is known only once the server is running, so the snippet reads it from a global.
    global("port", static_cast<int>(server.port()));
    EXPECT_EQ(text("g_game.isLogging()"), "false");
    run("g_game.loginWorld('4711', 'secret', 'Emberland', '127.0.0.1', port, 'Knight Ann', '', '', 3)");
    // The login arrives over a real socket; the assertion keeps the test from reading a login that
    // is not there.
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); })) << "no login reached the server";
    const auto login = server.gameLogin();
    EXPECT_EQ(login->characterName, "Knight Ann");
    EXPECT_EQ(login->password, "secret");
    EXPECT_EQ(login->loginExtra, 3);
    EXPECT_EQ(login->os, 11) << "this platform's code without a custom one";
    // The test has the server send no reply, so the session stays between the two states: logging,
    // but not online. The protocol and the local player exist already.
    EXPECT_EQ(text("g_game.isLogging()"), "true");
    EXPECT_EQ(text("g_game.isOnline()"), "false");
    EXPECT_EQ(text("g_game.getCharacterName()"), "Knight Ann");
    EXPECT_EQ(text("g_game.getWorldName()"), "Emberland");
    EXPECT_EQ(text("g_game.getProtocolGame() ~= nil"), "true");
    EXPECT_EQ(text("g_game.getLocalPlayer() ~= nil"), "true");
    // A second login is refused while the first is pending. The C++ exception reaches the script
    // as a Lua error whose text contains the message, hence the search for a part of it.
    EXPECT_THAT(failure("g_game.loginWorld('4711', 'secret', 'Emberland', '127.0.0.1', port, 'Knight Ann', '', '', 3)"),
        ::testing::HasSubstr("C++ call failed: Unable to login into a world while already online or logging."));

    run("g_game.cancelLogin()");
    EXPECT_EQ(text("g_game.isLogging()"), "false");
    EXPECT_EQ(text("g_game.getProtocolGame()"), "nil");
}

TEST_F(GameBindingsLoginTest, TheCustomOsGoesIntoTheLoginPacket)
{
    ASSERT_NO_THROW(loadIntoCrypt(key()));
    FakeGameServer server(key(), GameLoginLayout {});
    global("port", static_cast<int>(server.port()));
    // The code is set before the login in the same chunk, as the packet takes whatever value is
    // set when it is written.
    run("g_game.setCustomOs(2) g_game.loginWorld('4711', 'secret', 'Emberland', '127.0.0.1', port, 'Knight Ann', '', '', 0)");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); })) << "no login reached the server";
    EXPECT_EQ(server.gameLogin()->os, 2);
    // Ends the pending login before the local server goes out of scope.
    run("g_game.cancelLogin()");
}

// The metadata payload of a recording: the marker, two bytes kept for the recorder, the JSON text.
std::string metadata(const std::string& json) { return std::string("\0\x7f\x01", 3) + json; }

TEST_F(GameBindingsLoginTest, ARecordingsVersionComesFromItsMetadata)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* version;
    };
    // Three outcomes: the version itself, "none" when the JSON has no version, and "JSON error"
    // when the text cannot be parsed, as with the single brace.
    const std::vector<Case> cases = {
        { "named", R().record(0, false, metadata(R"({"version":"8.60"})")).bytes(), "8.60" },
        { "without a version", R().record(0, false, metadata(R"({"recorder":"ours"})")).bytes(), "none" },
        { "no JSON", R().record(0, false, metadata("{")).bytes(), "JSON error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        global("path", recordingFile(std::string(c.name) + ".cam", c.bytes));
        EXPECT_EQ(text("g_game.getReplayVersion(path)"), c.version);
    }
}

TEST_F(GameBindingsLoginTest, AReplaysTimelineReachesScriptsAndItsMessagesTheParser)
{
    // A Lua function that turns a timeline entry into one line: the input flag, the time and the
    // bytes in decimal, joined by commas. The record with byte 0x0f at 4000000000 becomes "true
    // 4000000000 15"; an entry without bytes ends in a space.
    const char* const kEvent = "(function(i) local e = g_game.getReplayTimelineEvent(i) return tostring(e.input) .. ' ' "
                               ".. string.format('%d', e.time) .. ' ' .. table.concat(e.bytes, ',') end)";
    EXPECT_EQ(text("g_game.getReplayTimelineSize()"), "0");
    EXPECT_EQ(text(std::string(kEvent) + "(0)"), "false 0 ") << "an empty record without a protocol";

    // The times are above 2147483647, the largest signed 32-bit number, so a time that passed
    // through such a type on its way to Lua would come out wrong.
    const std::string path = recordingFile("session.cam",
        R().record(0, false, metadata(R"({"version":"8.60"})"))
            .record(4000000000u, true, std::string("\x0f", 1))
            .record(4000000010u, false, B().opcode(20).string("played back").bytes())
            .bytes());
    global("path", path);
    run("g_game.loginReplayMode(path)");
    EXPECT_EQ(text("g_game.isReplay()"), "true");
    EXPECT_EQ(text("g_game.isOnline()"), "true");
    EXPECT_EQ(text("g_game.getCharacterName()"), "REPLAY");
    EXPECT_EQ(text("g_game.isConnectionOk()"), "true") << "a recording has no connection to lose";
    // The metadata record counts as well, so the indexes run from 0 to 2 and the login error is at
    // 2.
    EXPECT_EQ(text("g_game.getReplayTimelineSize()"), "3");
    EXPECT_EQ(text(std::string(kEvent) + "(1)"), "true 4000000000 15");
    EXPECT_EQ(text(std::string(kEvent) + "(3)"), "false 0 ") << "past the end";
    // Drops the callbacks of starting the replay, so that the login error expected below comes
    // from the message the script hands over.
    takeEvents();

    // The recorded login error, read again by a script and handed to the parser.
    run("local e = g_game.getReplayTimelineEvent(2)\n"
        "local msg = InputMessage.create()\n"
        "msg:setBuffer(string.char(unpack(e.bytes)))\n"
        "g_game.readReplayServerPacket(msg)");
    EXPECT_EQ(takeEvents({ "onLoginError" }), (std::vector<std::string> { "onLoginError played back" }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

} // namespace
