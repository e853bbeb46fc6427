// Messages that fill lists of the interface: the outfit window with the outfits and mounts the
// player may choose, the VIP list's entries and states, and the Mervik currency log.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The server names every outfit of the window.
constexpr auto kOutfitList = static_cast<Kzn::GameFeature>(49);
// The VIP entry carries a description, an icon and the login notice.
constexpr auto kVipDetails = static_cast<Kzn::GameFeature>(52);
// The VIP state change carries the state; without it the VIP has come online.
constexpr auto kVipStatus = static_cast<Kzn::GameFeature>(35);
constexpr uint32_t kVipOnline = 1;

} // namespace

// 200: outfit; with feature 49 u8 count x {u16 look type, string name, u8 addons}, otherwise the
//      look types first..last as u16 (feature 42) or u8; with feature 12 u8 count x {u16 mount
//      id, string name}.
void ProtocolGame::parseOpenOutfitWindow(const InputMessagePtr& msg)
{
    const Outfit currentOutfit = getOutfit(msg);

    std::vector<ServerEvents::OutfitChoice> outfits;
    if (g_gameConfig.getFeature(kOutfitList)) {
        const int count = msg->getU8();
        for (int i = 0; i < count; ++i) {
            const int lookType = msg->getU16();
            std::string name = msg->getString();
            const int addons = msg->getU8();
            outfits.emplace_back(lookType, std::move(name), addons);
        }
    } else {
        const bool wideLookTypes = g_gameConfig.getFeature(Proto::feature(Proto::FeatureLooktypeU16));
        const int first = wideLookTypes ? msg->getU16() : msg->getU8();
        const int last = wideLookTypes ? msg->getU16() : msg->getU8();
        for (int lookType = first; lookType <= last; ++lookType)
            outfits.emplace_back(lookType, std::string(), 0);
    }

    std::vector<ServerEvents::MountChoice> mounts;
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureMounts))) {
        const int count = msg->getU8();
        for (int i = 0; i < count; ++i) {
            const int mountId = msg->getU16();
            mounts.emplace_back(mountId, msg->getString());
        }
    }

    ServerEvents::current().processOpenOutfitWindow(currentOutfit, outfits, mounts);
}

// 210: u32 id, string name, [feature 52: string description, u32 icon, u8 notify], u8 status.
void ProtocolGame::parseVipAdd(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string name = g_gameConfig.formatCreatureName(msg->getString());
    std::string description;
    uint32_t iconId = 0;
    bool notifyLogin = false;
    if (g_gameConfig.getFeature(kVipDetails)) {
        description = msg->getString();
        iconId = msg->getU32();
        notifyLogin = msg->getU8() != 0;
    }
    const uint32_t status = msg->getU8();
    ServerEvents::current().processVipAdd(id, name, status, description, static_cast<int>(iconId), notifyLogin);
}

// 211: u32 id, [feature 35: u8 status].
void ProtocolGame::parseVipStateChange(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint32_t status = g_gameConfig.getFeature(kVipStatus) ? msg->getU8() : kVipOnline;
    ServerEvents::current().processVipStateChange(id, status);
}

// 239: u16 count x {string text, u8 flag}.
void ProtocolGame::parseMervikLog(const InputMessagePtr& msg)
{
    const int count = msg->getU16();
    // Every entry takes at least three bytes, so the count alone never sizes the list.
    std::vector<std::tuple<std::string, bool>> entries;
    entries.reserve(std::min<size_t>(count, static_cast<size_t>(std::max(msg->getUnreadSize(), 0)) / 3));
    for (int i = 0; i < count; ++i) {
        std::string text = msg->getString();
        const bool flag = msg->getU8() != 0;
        entries.emplace_back(std::move(text), flag);
    }
    g_lua.callGlobalHandler("g_game", "onMervikLog", entries);
}
