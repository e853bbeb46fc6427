#pragma once

#include "framework/stdext/shared_object.h"

#include "client/objects/UnjustifiedPoints.h"
#include "client/protocol/SearchList.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class Container;
class Creature;
class Item;
class Outfit;
class Position;
namespace boost::system {
class error_code;
}

// Everything the game server can tell the game session through the game protocol, in one place,
// and the little the protocol asks of the session in return. The session installs itself as the
// current one; the protocol names no session of its own. Main thread only.
class ServerEvents {
public:
    virtual ~ServerEvents() = default;

    // The installed session; a protocol without one has nobody to tell and must not run.
    static ServerEvents& current();
    static bool hasCurrent();
    static void install(ServerEvents* events);
    // Forgets the session when it is the current one.
    static void uninstall(const ServerEvents* events);

    // The session's course: the server assigns the player id (the session answers with the
    // enter-game message), the game starts, the server pings and answers our ping, and the
    // connection fails (anything but the server's clean close raises "onConnectionError").
    virtual void processPendingGame(uint32_t playerId) = 0;
    virtual void processGameStart() = 0;
    virtual void processPing() = 0;
    virtual void processPingBack() = 0;
    virtual void processConnectionError(const boost::system::error_code& error) = 0;
    virtual void setOnline(bool online) = 0;
    virtual void setDead(bool dead) = 0;

    // The login's facts: the world's PvP mode, the account type, the level threshold, the kills
    // counted against the player and the Skivane switch.
    virtual void setWorldPvPMode(int mode) = 0;
    virtual void setAccountType(uint8_t type) = 0;
    virtual void setLevelThreshold(int threshold) = 0;
    virtual void setUnjustifiedPoints(const UnjustifiedPoints& points) = 0;
    virtual void setSkivane(bool on) = 0;

    // Targets: the server names the attacked creature or stops a follow; the protocol reads the
    // attack/follow sequence and the followed creature, and asks whether remote viewing runs or
    // a cut scene plays.
    virtual void setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature) = 0;
    virtual stdext::shared_object_ptr<Creature> getFollowingCreature() const = 0;
    virtual void attack(const stdext::shared_object_ptr<Creature>& creature) = 0;
    virtual void cancelFollow() = 0;
    virtual uint32_t getSeq() const = 0;
    virtual bool isInCutScene() const = 0;
    virtual uint32_t getRemoteViewValue() const = 0;
    // Remote viewing starts with the value the server sends, or stops with value 0.
    virtual void setRemoteView(bool remoteView, uint32_t value) = 0;

    // Talk and texts reach the scripts with the values given (an invalid position as nil); the
    // display settings of the rising numbers among other creatures; the local player's modes,
    // inventory and open-PvP situations.
    virtual void processTalk(const std::string& name, int level, int mode, std::string_view text, int channelId, const Position& pos) = 0;
    virtual void processTextMessage(int mode, const std::string& text, uint32_t value) = 0;
    virtual bool getDisplayOtherDamage() const = 0;
    virtual bool getDisplayOtherHeal() const = 0;
    virtual void processInventoryChange(int slot, const stdext::shared_object_ptr<Item>& item) = 0;
    virtual void processFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode) = 0;
    virtual int getOpenPvpSituations() const = 0;
    virtual void setOpenPvpSituations(int count) = 0;

    // The outfit window: the current outfit, the outfits the player may choose as (look type,
    // name, addons) and the mounts as (id, name), in wire order; and the VIP list.
    using OutfitChoice = std::tuple<int, std::string, int>;
    using MountChoice = std::tuple<int, std::string>;
    virtual void processOpenOutfitWindow(
        const Outfit& currentOutfit, const std::vector<OutfitChoice>& outfits, const std::vector<MountChoice>& mounts)
        = 0;
    virtual void processVipAdd(
        uint32_t id, const std::string& name, uint32_t status, const std::string& description, int iconId, bool notifyLogin)
        = 0;
    virtual void processVipStateChange(uint32_t id, uint32_t status) = 0;

    // Containers and loot: a container of these values and items under the id (replacing one
    // open under it), the loot shown as a container, and the session's table of them.
    using ItemList = std::vector<stdext::shared_object_ptr<Item>>;
    virtual void processOpenContainer(int containerId, const stdext::shared_object_ptr<Item>& containerItem, const std::string& name,
        int capacity, bool hasParent, const ItemList& items, bool isUnlocked, bool hasPages, int containerSize, int firstIndex,
        int openValue, bool isStash, bool isGuildStash)
        = 0;
    virtual void processLootMessage(uint32_t lootValue, const stdext::shared_object_ptr<Item>& lootItem, const ItemList& items) = 0;
    virtual std::map<int, stdext::shared_object_ptr<Container>> getContainers() const = 0;
    virtual void removeContainer(int id) = 0;
    virtual void clearContainers() = 0;

    // The search lists, named by kind; the scripts name them by a flag, true for the event list.
    using SearchRecord = SearchList::Record;
    enum SearchListKind : int { PartySearchList = 0, EventSearchList = 1 };
    virtual uint32_t getSearchListLastId(int kind) const = 0;
    virtual void setSearchListLastId(int kind, uint32_t id) = 0;
    virtual void markSearchListStale(int kind) = 0;
    virtual void updateSearchList(const SearchRecord& record, int kind) = 0;
    virtual void processPlayerSearchList(int kind) = 0;

    // Dialogs and windows: the GM actions granted, the defence-training window and its rounds,
    // the text editor, NPC dialogs and sell windows, and modal dialogs with their buttons and
    // choices as (id, text).
    virtual void setGMActions(const std::vector<uint8_t>& actions) = 0;
    virtual void setDefWindowOpen(bool open) = 0;
    virtual void resetDefTraining(int expectedChoice) = 0;
    virtual void eventDefTraining(bool start) = 0;
    virtual void processEditText(
        uint32_t windowId, int itemId, int maxLength, const std::string& text, const std::string& writer, const std::string& date)
        = 0;
    virtual void processNpcDialog(uint32_t dialogId, uint32_t value, const std::vector<std::string>& answers, bool firstFlag,
        uint32_t first, uint32_t second, bool secondFlag, const std::string& text)
        = 0;
    virtual void processNpcSellWindow(uint32_t windowId, uint32_t value, const std::map<std::string, std::string>& pairs) = 0;
    using DialogEntry = std::tuple<uint32_t, std::string>;
    virtual void processModalDialog(uint32_t id, const std::vector<DialogEntry>& buttons, int fifth, int sixth,
        const std::vector<DialogEntry>& choices, int e, int x, int y, bool priority, const std::string& title, const std::string& message)
        = 0;
};
