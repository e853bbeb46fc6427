// The rich presence on a recording backend under a settable clock: the throttle, the texts it
// shows of the session, the cut of long texts, the vocation names from the settings, and the
// null backend and the program's entry points without a service, which leave the presence off.
#include "framework/core/ConfigManager.h"

#include "client/objects/LocalPlayer.h"
#include "client/session/Discord.h"
#include "client/session/Game.h"

#include "support/DispatcherScope.h"
#include "support/Loopback.h"
#include "support/LuaVfsFixture.h"
#include "support/ManualClock.h"
#include "support/RecordingDiscordCore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    using Result = DiscordCore::Result;

    class PresenceTest : public LuaVfsFixture {
    protected:
        void TearDown() override
        {
            m_presence.stop();
            g_game.setOnline(false);
            LuaVfsFixture::TearDown();
        }

        void startRecording() { m_presence.start(RecordingDiscordCore::factory(m_record)); }

        std::vector<std::string> shown() const
        {
            std::vector<std::string> texts;
            for (const auto& activity : m_record->activities)
                texts.push_back(activity.details + " | " + activity.state);
            return texts;
        }

        ManualClock m_clock { 50'000'000 };
        std::shared_ptr<RecordingDiscordCore::Record> m_record = std::make_shared<RecordingDiscordCore::Record>();
        Discord m_presence;
    };

    TEST_F(PresenceTest, NullBackendAndAbsentServiceLeaveThePresenceOff)
    {
        m_presence.start(&DiscordCore::create);
        EXPECT_FALSE(m_presence.isOn());
        m_presence.iterate();
        m_presence.setActivity("details", "state");

        // The program's own entry points, on g_discord, with no service in a runtime folder of
        // the test's own: the user's is never looked at.
        TempDir runtime;
        ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().c_str());
        Discord::init();
        EXPECT_FALSE(g_discord.isOn());
        Discord::update();
        Discord::release();
        EXPECT_FALSE(g_discord.isOn());
    }

    TEST_F(PresenceTest, CoreIsMadeWithVersionTwoAndStartsWithoutTheService)
    {
        startRecording();
        ASSERT_TRUE(m_presence.isOn());
        EXPECT_EQ(m_record->createdVersion, DiscordCore::kVersion);
        EXPECT_EQ(m_record->createdVersion, 2);
        EXPECT_EQ(m_record->params.flags, DiscordCore::kNoRequireService);
        EXPECT_EQ(m_record->params.activityEventsVersion, 1);
        EXPECT_TRUE(m_record->alive);

        m_presence.stop();
        EXPECT_FALSE(m_presence.isOn());
        EXPECT_FALSE(m_record->alive) << "the core goes with the presence";
    }

    // A backend that reports an error, or that says Ok without a core, leaves the presence off for
    // good: no core is kept, and later iterations ask nothing of the backend.
    TEST_F(PresenceTest, FailedCreationKeepsThePresenceOff)
    {
        struct Row {
            const char* what;
            Result result;
            bool giveCore;
        };
        for (const Row& row : { Row { "error with a core", Result::InternalError, true },
                 Row { "no service", Result::ServiceUnavailable, false }, Row { "Ok without a core", Result::Ok, false } }) {
            SCOPED_TRACE(row.what);
            auto record = std::make_shared<RecordingDiscordCore::Record>();
            Discord presence;
            presence.start(RecordingDiscordCore::factory(record, row.result, row.giveCore));
            EXPECT_FALSE(presence.isOn());
            EXPECT_FALSE(record->alive);
            presence.iterate();
            m_clock.advance(5000);
            presence.iterate();
            EXPECT_EQ(record->callbackRuns, 0);
            EXPECT_TRUE(record->activities.empty());
        }
    }

    // Iterations 1000 ms apart send one update; the next goes out 1501 ms after the first, and the
    // backend's callbacks run only with an update that passed.
    TEST_F(PresenceTest, ThrottleLetsOneUpdateThroughPerWindow)
    {
        startRecording();
        const std::string offline = "Not logged in | Idle";

        m_presence.iterate();
        EXPECT_EQ(shown(), (std::vector<std::string> { offline }));
        EXPECT_EQ(m_record->callbackRuns, 1);
        EXPECT_TRUE(m_record->pending.empty()) << "the completion ran inside the callbacks";

        m_clock.advance(1000);
        m_presence.iterate();
        m_clock.advance(500);
        m_presence.iterate();
        EXPECT_EQ(shown().size(), 1u) << "1500 ms is still within the window";
        EXPECT_EQ(m_record->callbackRuns, 1);

        m_clock.advance(1);
        m_presence.iterate();
        EXPECT_EQ(shown().size(), 2u) << "1501 ms after the first";
        EXPECT_EQ(m_record->callbackRuns, 2);

        // A clock that reads earlier than the last update holds the presence back too.
        m_clock.advance(-10'000);
        m_presence.iterate();
        EXPECT_EQ(shown().size(), 2u);

        // Many iterations inside one window cost one update.
        m_clock.advance(10'000 + 1501);
        for (int i = 0; i < 100; ++i) {
            m_presence.iterate();
            m_clock.advance(10);
        }
        EXPECT_EQ(shown().size(), 3u);
        EXPECT_EQ(m_record->activityManagerFetches, 1) << "fetched once and kept";
    }

    // The presence follows g_game: offline shows "Not logged in", online before the player's
    // creature exists shows nothing new, and the end of the game brings "Not logged in" back.
    TEST_F(PresenceTest, FollowsTheSessionsOnlineState)
    {
        startRecording();
        m_presence.iterate();
        ASSERT_EQ(shown().size(), 1u);

        g_game.setOnline(true);
        m_clock.advance(1501);
        m_presence.iterate();
        EXPECT_EQ(shown().size(), 1u) << "online without a local player sends no activity";
        EXPECT_EQ(m_record->callbackRuns, 2) << "the callbacks still run";

        g_game.setOnline(false);
        m_clock.advance(1501);
        m_presence.iterate();
        EXPECT_EQ(shown(), (std::vector<std::string> { "Not logged in | Idle", "Not logged in | Idle" }));
    }

    // A whole session: logging in still shows "Not logged in"; once the game starts, the character
    // with its vocation and team; after the end, "Not logged in" again.
    TEST_F(PresenceTest, FollowsASessionFromLoginToItsEnd)
    {
        DispatcherScope dispatcher;
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor world(io);
        const uint16_t port = listenOnLoopback(world);
        const int protocolVersion = g_game.getProtocolVersion();
        g_game.setProtocolVersion(1000);
        startRecording();

        g_game.loginWorld("account", "password", "Emberhold", "127.0.0.1", port, "Ana", "", "");
        m_presence.iterate();
        g_game.processGameStart();
        ASSERT_TRUE(g_game.getLocalPlayer());
        m_clock.advance(1501);
        m_presence.iterate();

        g_game.getLocalPlayer()->setVocation(2);
        g_game.getLocalPlayer()->setShield(1);
        g_game.setPartySize(3);
        m_clock.advance(1501);
        m_presence.iterate();

        g_game.processDisconnect();
        m_clock.advance(1501);
        m_presence.iterate();

        g_game.setPartySize(0);
        g_game.setProtocolVersion(protocolVersion);
        EXPECT_EQ(shown(),
            (std::vector<std::string> {
                "Not logged in | Idle", "Ana (None) | Solo", "Ana (Archer) | In Team (3 of 8)", "Not logged in | Idle" }));
    }

    TEST_F(PresenceTest, ActivityIsPlayingWithTheImageKeyAndTerminatedTexts)
    {
        startRecording();
        m_presence.setActivity("Ana (Warden)", "Solo");
        ASSERT_EQ(m_record->activities.size(), 1u);
        const auto& activity = m_record->activities[0];
        EXPECT_EQ(activity.type, 0);
        EXPECT_EQ(activity.largeImage, "discord");
        EXPECT_EQ(activity.details, "Ana (Warden)");
        EXPECT_EQ(activity.state, "Solo");
        EXPECT_TRUE(activity.terminated);
    }

    // Each text is cut at 127 bytes, the buffer's last byte staying the zero.
    TEST_F(PresenceTest, LongTextsAreCutAt127Bytes)
    {
        startRecording();
        auto player = stdext::make_shared_object<LocalPlayer>();
        player->setName(std::string(125, 'n'));
        player->setVocation(1);
        const auto texts = m_presence.describe(true, player.get(), 0);
        ASSERT_TRUE(texts);
        ASSERT_EQ(texts->details.size(), 125u + 9u);
        m_presence.setActivity(texts->details, std::string(300, 's'));
        m_presence.setActivity(std::string(127, 'x'), std::string(128, 'y'));

        ASSERT_EQ(m_record->activities.size(), 2u);
        EXPECT_EQ(m_record->activities[0].details, texts->details.substr(0, 127));
        EXPECT_EQ(m_record->activities[0].state, std::string(127, 's'));
        EXPECT_EQ(m_record->activities[1].details, std::string(127, 'x')) << "127 bytes fit whole";
        EXPECT_EQ(m_record->activities[1].state, std::string(127, 'y'));
        EXPECT_TRUE(m_record->activities[0].terminated);
        EXPECT_TRUE(m_record->activities[1].terminated);
    }

    struct TextCase {
        const char* what;
        bool online;
        bool withPlayer;
        int vocation;
        uint8_t shield;
        int partySize;
        std::optional<std::string> details;
        std::string state;
    };

    TEST_F(PresenceTest, TextsOfTheSession)
    {
        const TextCase rows[] = {
            { "offline", false, false, 0, 0, 0, "Not logged in", "Idle" },
            { "offline, a player left behind", false, true, 1, 1, 3, "Not logged in", "Idle" },
            { "online without a player", true, false, 0, 0, 0, std::nullopt, "" },
            { "no vocation, alone", true, true, 0, 0, 0, "Ana (None)", "Solo" },
            { "first vocation", true, true, 1, 0, 5, "Ana (Warden)", "Solo" },
            { "last vocation", true, true, 8, 0, 0, "Ana (Deep Shaper)", "Solo" },
            { "vocation past the table", true, true, 9, 0, 0, "Ana (Unknown)", "Solo" },
            { "negative vocation", true, true, -1, 0, 0, "Ana (Unknown)", "Solo" },
            { "in a team of three", true, true, 2, 1, 3, "Ana (Archer)", "In Team (3 of 8)" },
            { "the 8 stays whatever the size", true, true, 2, 4, 12, "Ana (Archer)", "In Team (12 of 8)" },
            { "a shield with no party size", true, true, 2, 2, 0, "Ana (Archer)", "In Team (0 of 8)" },
        };
        for (const TextCase& row : rows) {
            SCOPED_TRACE(row.what);
            auto player = stdext::make_shared_object<LocalPlayer>();
            player->setName("Ana");
            player->setVocation(row.vocation);
            player->setShield(row.shield);
            const auto texts = m_presence.describe(row.online, row.withPlayer ? player.get() : nullptr, row.partySize);
            ASSERT_EQ(texts.has_value(), row.details.has_value());
            if (texts) {
                EXPECT_EQ(texts->details, *row.details);
                EXPECT_EQ(texts->state, row.state);
            }
        }
    }

    // The settings name vocations; a name they leave out or leave empty keeps the built-in one.
    TEST_F(PresenceTest, VocationNamesComeFromTheSettings)
    {
        g_configs.init();
        ConfigPtr settings = g_configs.loadSettings("/config.ekx");
        ASSERT_TRUE(settings);
        settings->setValue("presence-vocation-1", "Sentinel");
        settings->setValue("presence-vocation-8", "Tide Caller");
        settings->setValue("presence-vocation-3", "");
        m_presence.loadVocationNames();

        EXPECT_EQ(m_presence.vocationName(1), "Sentinel");
        EXPECT_EQ(m_presence.vocationName(8), "Tide Caller");
        EXPECT_EQ(m_presence.vocationName(3), "Invoker");
        EXPECT_EQ(m_presence.vocationName(2), "Archer");
        EXPECT_EQ(m_presence.vocationName(0), "None");
        EXPECT_EQ(m_presence.vocationName(9), "Unknown");

        // Loading again starts from the built-in names.
        settings->remove("presence-vocation-1");
        m_presence.loadVocationNames();
        EXPECT_EQ(m_presence.vocationName(1), "Warden");
    }

} // namespace
} // namespace embr::test
