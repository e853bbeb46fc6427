#pragma once

#include "client/session/DiscordCore.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LocalPlayer;

// The rich presence shown by the desktop's chat program: the character's name, vocation and
// team while a game runs, "Not logged in" otherwise, at most once every 1.5 s. Off for the whole
// run when the backend makes no core: the program's backend makes none when no presence service
// listens at start-up or the build names no application.
class Discord {
public:
    static constexpr int64_t kThrottleMillis = 1500;
    static constexpr size_t kMaxTextBytes = DiscordCore::Activity::kTextSize - 1;
    static constexpr int kVocations = 8;

    Discord();

    // The program's entry points, on g_discord: init once the settings and modules are loaded
    // (the vocation names come from the settings), update once per main-loop iteration, release
    // at shut-down before the game layer terminates.
    static void init();
    static void update();
    static void release();

    // The presence on the core that create makes, or off.
    void start(const DiscordCore::Factory& create);
    // One main-loop iteration: cheap when off or within the throttle.
    void iterate();
    // Drops the core; the presence is off until the next start.
    void stop();
    bool isOn() const { return m_core != nullptr; }

    void setActivity(const std::string& details, const std::string& state);

    // What the presence shows of a session: the two texts, or none while the game is online
    // before its player's creature exists.
    struct Texts {
        std::string details;
        std::string state;
    };
    std::optional<Texts> describe(bool online, const LocalPlayer* player, int partySize) const;

    // The display names of vocations 1 to 8; a setting "presence-vocation-N" that is present and
    // not empty replaces the built-in name of vocation N.
    void loadVocationNames();
    void setVocationNames(const std::array<std::string, kVocations>& names) { m_vocationNames = names; }
    // 0 "None", 1 to 8 the display names, any other value "Unknown".
    std::string vocationName(int vocation) const;

private:
    std::unique_ptr<DiscordCore> m_core;
    // Fetched from the core on first use and kept while it lives.
    DiscordCore::ActivityManager* m_activities = nullptr;
    // The clock's milliseconds at the last update that passed the throttle.
    std::optional<int64_t> m_lastUpdate;
    std::array<std::string, kVocations> m_vocationNames;
};

extern Discord g_discord;
