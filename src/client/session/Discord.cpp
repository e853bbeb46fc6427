/*
 * Turns the game's state into two short texts and hands them to a presence core. The static entry
 * points forward to g_discord: init loads the vocation names and then starts the core, update
 * iterates, release stops. An iteration that passes the throttle asks describe for the texts, lets
 * setActivity copy them into the core's fixed buffers, and then runs the core's callbacks. Without
 * a core, iterate and setActivity return at once.
 */
#include "client/session/Discord.h"

#include "framework/core/Clock.h"
#include "framework/core/Config.h"
#include "framework/core/ConfigManager.h"

#include "client/objects/LocalPlayer.h"
#include "client/session/DiscordIpcCore.h"
#include "client/session/Game.h"

#include <algorithm>
#include <cstring>

#ifndef EMBR_PRESENCE_APPLICATION_ID
// A build may define its own identifier; with 0, DiscordIpcCore::create gives no core and the
// presence stays off.
#define EMBR_PRESENCE_APPLICATION_ID 0
#endif

namespace {

// What the settings do not name.
const std::array<std::string, Discord::kVocations> kBuiltInVocationNames
    = { "Warden", "Archer", "Invoker", "Shaper", "Elder Warden", "Master Archer", "Grand Invoker", "Deep Shaper" };

// The text cut to the buffer's last byte, which stays the terminating zero.
void copyText(char (&target)[DiscordCore::Activity::kTextSize], const std::string& text)
{
    // At most 127 bytes are copied: a text of 200 bytes keeps its first 127, and the zero goes to
    // index 127. The cut counts bytes, so it can fall inside a multi-byte character.
    const size_t length = std::min(text.size(), Discord::kMaxTextBytes);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

} // namespace

Discord g_discord;

Discord::Discord()
    : m_vocationNames(kBuiltInVocationNames)
{
}

void Discord::init()
{
    g_discord.loadVocationNames();
    g_discord.start(&DiscordIpcCore::create);
}

void Discord::update() { g_discord.iterate(); }

void Discord::release() { g_discord.stop(); }

void Discord::start(const DiscordCore::Factory& create)
{
    // The old core goes before the new one is made, so a failed start leaves the presence off, not
    // on the old core.
    stop();
    DiscordCore::CreateParams params;
    params.applicationId = static_cast<int64_t>(EMBR_PRESENCE_APPLICATION_ID);
    params.flags = DiscordCore::kNoRequireService;
    params.activityEventsVersion = 1;
    std::unique_ptr<DiscordCore> core;
    if (create(DiscordCore::kVersion, params, core) != DiscordCore::Result::Ok)
        core.reset();
    m_core = std::move(core);
}

void Discord::stop()
{
    // The core owns the manager, so the pointer is dropped before the core is.
    m_activities = nullptr;
    m_core.reset();
    // With no last update, the first iteration after a new start passes the throttle at once.
    m_lastUpdate.reset();
}

void Discord::iterate()
{
    if (!m_core)
        return;
    const int64_t now = g_clock.millis();
    // A clock that went back counts as too soon, like one that has not moved on enough.
    if (m_lastUpdate && now - *m_lastUpdate <= kThrottleMillis)
        return;
    m_lastUpdate = now;

    // With no texts nothing is sent, and the activity set before stays.
    if (const auto texts = describe(g_game.isOnline(), g_game.getLocalPlayer().get(), g_game.getPartySize()))
        setActivity(texts->details, texts->state);
    // Runs even when there was nothing to show, so the core can still read answers and reconnect.
    // It is behind the throttle too, so completions wait for an iteration that passes it.
    m_core->runCallbacks();
}

std::optional<Discord::Texts> Discord::describe(bool online, const LocalPlayer* player, int partySize) const
{
    if (!online)
        return Texts { "Not logged in", "Idle" };
    if (!player)
        return std::nullopt;
    // The 8 is the largest team there is, whatever the team's size.
    return Texts { player->getName() + " (" + vocationName(player->getVocation()) + ")",
        player->getShield() != 0 ? "In Team (" + std::to_string(partySize) + " of 8)" : std::string("Solo") };
}

void Discord::setActivity(const std::string& details, const std::string& state)
{
    if (!m_core)
        return;
    if (!m_activities)
        m_activities = m_core->getActivityManager();
    if (!m_activities)
        return;
    DiscordCore::Activity activity;
    copyText(activity.details, details);
    copyText(activity.state, state);
    copyText(activity.largeImage, "discord");
    activity.type = 0;
    // The service's answer changes nothing the presence does.
    m_activities->updateActivity(activity, [](DiscordCore::Result) {});
}

void Discord::loadVocationNames()
{
    // Starting from the built-in names lets a setting that has since gone fall back to its default
    // on a reload.
    m_vocationNames = kBuiltInVocationNames;
    const ConfigPtr settings = g_configs.getSettings();
    if (!settings)
        return;
    for (int vocation = 1; vocation <= kVocations; ++vocation) {
        // Vocations count from 1 and the array from 0: "presence-vocation-3" replaces the name at
        // index 2.
        const std::string name = settings->getValue("presence-vocation-" + std::to_string(vocation));
        if (!name.empty())
            m_vocationNames[vocation - 1] = name;
    }
}

std::string Discord::vocationName(int vocation) const
{
    if (vocation == 0)
        return "None";
    if (vocation >= 1 && vocation <= kVocations)
        return m_vocationNames[vocation - 1];
    return "Unknown";
}
