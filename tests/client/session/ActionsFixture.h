/*
 * Brings a real client session online against a fake server in the same process and hands back, as
 * raw bytes, what the client sent. SetUp loads the RSA key, starts the server and calls startGame,
 * which plays the login through to the online state; relogin repeats this on a new server with
 * other versions. Tests then pass an action to sentBy, or call sent after it, and compare the
 * messages as hex text. startGame and sent share m_marked, the index of the first message on the
 * server not yet handed out.
 */
#pragma once

#include "framework/net/Connection.h"
#include "framework/net/OutputMessage.h"

#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/SessionFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"
#include "support/ServerMessageBuilder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace embr::test {

// The real session online on the real game protocol, logged in on a fake game server on
// 127.0.0.1; sent() gives the client messages an action made, told apart from those of the next
// action by a marker message the test sends itself after it.
class ActionsFixture : public SessionFixture {
protected:
    using B = ServerMessageBuilder;
    static constexpr uint32_t kPlayerId = 0x10000007;

    static const RsaKeyPair& key()
    {
        // Made on the first call and kept for the whole run, so that client, server and each
        // relogin work with one pair.
        static const RsaKeyPair pair = makeRsaKeyPair(1024);
        return pair;
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        g_lua.exposeClass<Monster, Creature>();
        g_lua.exposeClass<Npc, Creature>();
        ASSERT_NO_THROW(loadIntoCrypt(key()));
        m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
        ASSERT_NO_FATAL_FAILURE(startGame());
    }

    void TearDown() override
    {
        if (const LocalPlayerPtr player = g_game.getLocalPlayer()) {
            player->stopAutoWalk();
            player->stopWalk();
        }
        SessionFixture::TearDown();
        // The server goes last, after the session connected to it has been taken down.
        m_server.reset();
    }

    void startGame()
    {
        g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, m_server->port(), "Knight Ann", "", "");
        ASSERT_TRUE(pollNetworkUntil([&] { return m_server->gameLogin().has_value(); })) << "no login reached the server";
        m_server->sendMessages(
            { B().opcode(Proto::ServerPendingGame).u32(kPlayerId).bytes(), B().opcode(Proto::ServerWorldLight).u8(200).u8(215).bytes() });
        ASSERT_TRUE(pollNetworkUntil([] { return g_game.isOnline(); })) << "the game did not start";
        // The enter-game message and the modes.
        ASSERT_TRUE(pollNetworkUntil([&] { return m_server->clientMessages().size() >= 2; }));
        // The wait for two messages has to come first: one arriving after this line would be
        // handed to the first test action as its own.
        m_marked = m_server->clientMessages().size();
        takeEvents();
    }

    // A fresh session of these versions on a fresh server.
    void relogin(int protocolVersion, int clientVersion)
    {
        g_game.processDisconnect();
        g_game.setProtocolVersion(protocolVersion);
        g_game.setClientVersion(clientVersion);
        g_game.resetFeatures();
        m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
        ASSERT_NO_FATAL_FAILURE(startGame());
    }

    // The messages the server received since the last call, up to a marker sent now.
    std::vector<std::string> sent()
    {
        const OutputMessagePtr marker = OutputMessage::create();
        marker->addU8(kMarker);
        marker->addU8(kMarker);
        g_game.getProtocolGame()->send(marker);
        const std::string markerBytes(2, static_cast<char>(kMarker));
        std::vector<std::string> messages;
        // Messages arrive in the order sent, so those between m_marked and the marker belong to
        // the action. The marker is dropped and m_marked moves past it; if it never arrives, the
        // result is empty and m_marked stays.
        const bool arrived = pollNetworkUntil([&] {
            const std::vector<std::string> all = m_server->clientMessages();
            for (size_t i = m_marked; i < all.size(); ++i) {
                if (all[i] == markerBytes) {
                    messages.assign(all.begin() + static_cast<std::ptrdiff_t>(m_marked), all.begin() + static_cast<std::ptrdiff_t>(i));
                    m_marked = i + 1;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(arrived) << "the marker did not reach the server";
        return messages;
    }
    std::vector<std::string> sentBy(const std::function<void()>& action)
    {
        // Drops what was sent before the action, so that only its own messages come back.
        sent();
        action();
        return sent();
    }

    static std::string hex(const std::vector<std::string>& messages)
    {
        static const char* digits = "0123456789abcdef";
        std::string text;
        for (const std::string& message : messages) {
            text += "[";
            // The unsigned type keeps bytes from 0x80 up from giving a negative index: 0x8C
            // becomes digits 8 and 12, "8c". The brackets keep two messages, [65][66], apart from
            // one, [6566].
            for (unsigned char c : message) {
                text += digits[c >> 4];
                text += digits[c & 15];
            }
            text += "]";
        }
        return text;
    }

    static constexpr uint8_t kMarker = 0xFE;
    std::unique_ptr<FakeGameServer> m_server;
    size_t m_marked = 0;
};

} // namespace embr::test
