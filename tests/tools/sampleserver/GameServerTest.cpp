// The sample game server driven by clients on 127.0.0.1 that speak the game's framing: steps
// refused into the wall, off the map and onto another player, the others told of each move, and
// a client that sends a malformed or oversized frame closed alone.
#include "SampleMap.h"
#include "SampleServerTest.h"
#include "support/FramedTestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    using embr::sample::SampleMap;

    constexpr uint8_t kNorth = 0x65, kEast = 0x66, kSouth = 0x67, kWest = 0x68;
    constexpr uint8_t kPing = 29, kServerPing = 30, kTalk = 150;
    constexpr uint8_t kAddThing = 106, kRemoveThing = 108, kMoveCreature = 109, kCancelWalk = 181, kLoginError = 20;
    constexpr uint32_t kFirstId = 0x10000001;

    std::string message(std::initializer_list<int> bytes)
    {
        std::string out;
        for (int b : bytes)
            out += static_cast<char>(b);
        return out;
    }

    // "x,y,z" of a creature move: u8 109, u16 0xFFFF, u32 id, the position.
    std::string movedTo(const std::string& frame)
    {
        if (frame.size() < 12 || uint8_t(frame[0]) != kMoveCreature)
            return "no move";
        return std::to_string(u16At(frame, 7)) + "," + std::to_string(u16At(frame, 9)) + "," + std::to_string(uint8_t(frame[11]));
    }

    class GameServerTest : public SampleServerTest { };

    TEST_F(GameServerTest, RefusesStepsIntoTheWallOffTheMapAndOntoAnotherPlayerAndTellsOthersOfTheRest)
    {
        auto ann = enter(kFirst);
        auto bo = enter(kSecond);
        // The second player is placed on the nearest free square, told to the first.
        const std::optional<std::string> added = ann->nextFrameStartingWith(kAddThing);
        ASSERT_TRUE(added);
        EXPECT_EQ(u16At(*added, 1), 99);
        EXPECT_EQ(u16At(*added, 3), 99);

        // The answer to a step: the mover's own move, or the refusal; the moves of others skipped.
        const auto answer = [](LoopbackGameClient& mover, uint32_t id) -> std::optional<std::string> {
            for (;;) {
                std::optional<std::string> frame = mover.nextFrame();
                if (!frame || frame->empty() || uint8_t((*frame)[0]) == kCancelWalk
                    || (uint8_t((*frame)[0]) == kMoveCreature && u32At(*frame, 3) == id))
                    return frame;
            }
        };
        struct Step {
            LoopbackGameClient* mover;
            uint8_t opcode;
            // Where it stands after, or empty: refused, facing that direction.
            std::string to;
            int facing;
        };
        const Step steps[] = {
            { bo.get(), kEast, "100,99,7", 0 },
            // Onto the first player: refused, still facing east.
            { bo.get(), kSouth, "", 1 },
            { ann.get(), kEast, "101,100,7", 0 },
            { ann.get(), kEast, "102,100,7", 0 },
            { ann.get(), kEast, "103,100,7", 0 },
            { ann.get(), kNorth, "103,99,7", 0 },
            { ann.get(), kNorth, "103,98,7", 0 },
            // The wall, north-east of the centre.
            { ann.get(), kNorth, "", 0 },
            { ann.get(), kWest, "102,98,7", 0 },
            { ann.get(), kNorth, "102,97,7", 0 },
            // Back east of it: the wall stops a step from the west too.
            { ann.get(), kEast, "", 0 },
        };
        for (const Step& step : steps) {
            step.mover->sendMessage(message({ step.opcode }));
            const std::optional<std::string> got = answer(*step.mover, step.mover == ann.get() ? kFirstId : kFirstId + 1);
            ASSERT_TRUE(got) << "no answer to " << int(step.opcode) << " towards " << step.to;
            if (step.to.empty())
                EXPECT_EQ(*got, message({ kCancelWalk, step.facing })) << "facing " << step.facing;
            else
                EXPECT_EQ(movedTo(*got), step.to);
        }
        // The first player saw the second's step, the second the first's last one.
        const std::optional<std::string> seen = bo->nextFrameStartingWith(kMoveCreature);
        ASSERT_TRUE(seen);
        EXPECT_EQ(u32At(*seen, 3), kFirstId);

        // Off the map: north up to its edge, one more refused.
        for (int y = 96; y >= SampleMap::kMinY; --y) {
            ann->sendMessage(message({ kNorth }));
            const std::optional<std::string> got = answer(*ann, kFirstId);
            ASSERT_TRUE(got);
            ASSERT_EQ(movedTo(*got), "102," + std::to_string(y) + ",7");
        }
        ann->sendMessage(message({ kNorth }));
        const std::optional<std::string> refused = ann->nextFrameStartingWith(kCancelWalk);
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, message({ kCancelWalk, 0 }));
        // Out of the second player's view on the way: it was told the first left it.
        const std::optional<std::string> gone = bo->nextFrameStartingWith(kRemoveThing);
        ASSERT_TRUE(gone);
        EXPECT_EQ(u16At(*gone, 1), 0xFFFF);
        EXPECT_EQ(u32At(*gone, 3), kFirstId);
    }

    TEST_F(GameServerTest, AMalformedOrOversizedFrameClosesThatClientAloneWhileAnotherPlays)
    {
        auto ann = enter(kFirst);
        FrameFormat ciphered;
        ciphered.xtea = true;
        ciphered.xteaKey = LoopbackGameClient::kKey;
        // An XTEA frame whose length field says more than the frame holds.
        std::string lying = sizeField(200) + std::string(6, 'x');
        xteaEncipherBlocks(lying, LoopbackGameClient::kKey);
        struct Case {
            const char* name;
            // Sent after the login when the client plays, else as the first frame.
            bool playing;
            std::string bytes;
            const char* logged;
        };
        const Case cases[] = {
            { "an empty frame", true, sizeField(0), "malformed: a frame of 0 bytes" },
            { "a frame above the bound", true, sizeField(2049) + std::string(2049, 'x'), "malformed: a frame of 2049 bytes" },
            { "the largest frame", true, sizeField(0xFFFF), "malformed: a frame of 65535 bytes" },
            { "a cipher text of no whole block", true, sizeField(7) + std::string(7, 'x'), "malformed: a cipher text of 7 bytes" },
            { "a length beyond its frame", true, sizeField(8) + lying, "malformed: the message ends early" },
            { "a talk that ends early", true, encodeFrame(message({ kTalk, 1, 10, 0, 'h', 'i' }), ciphered),
                "malformed: the message ends early" },
            { "a talk above its bound", true, encodeFrame(message({ kTalk, 1, 0, 1 }) + std::string(256, 'a'), ciphered),
                "malformed: a string of 256 bytes, above its bound of 255" },
            { "a first frame that is no login", false, encodeFrame(message({ kNorth }), {}),
                "malformed: the first message is no game login" },
            { "a login block of no RSA block's size", false, encodeFrame(message({ 10, 2, 0, 0x5c, 0x03 }) + std::string(100, '\0'), {}),
                "malformed: the login block is not one RSA block" },
        };
        for (const Case& c : cases) {
            std::unique_ptr<LoopbackGameClient> cy;
            if (c.playing) {
                cy = enter(kThird);
                ASSERT_TRUE(ann->nextFrameStartingWith(kAddThing)) << c.name;
            } else {
                cy = std::make_unique<LoopbackGameClient>(m_game->port());
            }
            cy->sendRaw(c.bytes);
            EXPECT_TRUE(cy->waitClosed()) << c.name;
            if (c.playing) {
                const std::optional<std::string> gone = ann->nextFrameStartingWith(kRemoveThing);
                ASSERT_TRUE(gone) << c.name;
            }
            // The other client plays on: its ping is answered, its step taken.
            ann->sendMessage(message({ kPing }));
            EXPECT_TRUE(ann->nextFrameStartingWith(kPing)) << c.name;
        }
        ann->sendMessage(message({ kWest }));
        const std::optional<std::string> step = ann->nextFrameStartingWith(kMoveCreature);
        ASSERT_TRUE(step);
        EXPECT_EQ(movedTo(*step), "99,100,7");

        const std::string log = stopServer();
        for (const Case& c : cases)
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << " in\n" << log;
    }

    TEST_F(GameServerTest, PingsEachPlayerSoThatAQuietClientKeepsItsConnection)
    {
        // The client takes a minute of silence for a dead connection and, without the
        // client-ping feature, never pings itself: the server's pings keep it, answered with 30.
        onServer([this] {
            m_game->setPingInterval(std::chrono::milliseconds(50));
            return 0;
        });
        auto ann = enter(kFirst);
        for (int i = 0; i < 3; ++i) {
            const std::optional<std::string> ping = ann->nextFrameStartingWith(kServerPing);
            ASSERT_TRUE(ping) << i;
            EXPECT_EQ(*ping, message({ kServerPing }));
            ann->sendMessage(message({ kServerPing, 0, 0, 0, 0 }));
        }
        ann->sendMessage(message({ kWest }));
        const std::optional<std::string> step = ann->nextFrameStartingWith(kMoveCreature);
        ASSERT_TRUE(step);
        EXPECT_EQ(movedTo(*step), "99,100,7");
    }

    TEST_F(GameServerTest, RefusesASpentTokenAnotherVersionAndACharacterInTheGameAlready)
    {
        auto ann = enter(kFirst);
        struct Case {
            const char* name;
            std::function<std::string()> token;
            std::string character;
            uint16_t version;
            std::string refusal;
        };
        std::string spent;
        const Case cases[] = {
            { "a token of no one", [] { return std::string(48, 'a'); }, kSecond, LoopbackGameClient::kProtocolVersion,
                "The game token is unknown, spent or old: log in again." },
            { "a token spent", [&] { return spent; }, kFirst, LoopbackGameClient::kProtocolVersion,
                "The game token is unknown, spent or old: log in again." },
            { "a token of another character", [&] { return gameToken(kSecond); }, kThird, LoopbackGameClient::kProtocolVersion,
                "The game token is unknown, spent or old: log in again." },
            { "a character in the game", [&] { return gameToken(kFirst); }, kFirst, LoopbackGameClient::kProtocolVersion,
                std::string(kFirst) + " is in the game already." },
            { "another version", [&] { return gameToken(kSecond); }, kSecond, 1098, "This server speaks protocol 860 only." },
        };
        // A token that entered once.
        spent = gameToken(kSecond);
        {
            LoopbackGameClient once(m_game->port());
            once.sendLogin(m_folder->gameKey(), spent, kSecond);
            ASSERT_TRUE(once.nextFrameStartingWith(10));
        }
        ASSERT_TRUE(ann->nextFrameStartingWith(kRemoveThing));
        for (const Case& c : cases) {
            LoopbackGameClient client(m_game->port());
            client.sendLogin(m_folder->gameKey(), c.token(), c.character, c.version);
            const std::optional<std::string> refusal = client.nextFrame();
            ASSERT_TRUE(refusal) << c.name;
            EXPECT_EQ(*refusal, message({ kLoginError, int(c.refusal.size()), 0 }) + c.refusal) << c.name;
            EXPECT_TRUE(client.waitClosed()) << c.name;
        }
        ann->sendMessage(message({ kPing }));
        EXPECT_TRUE(ann->nextFrameStartingWith(kPing));
    }

} // namespace
} // namespace embr::test
