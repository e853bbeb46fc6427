/*
 * Runs the receiving side of a game session, from connecting and sending the login packet to
 * handing each server message to its handler. A received frame goes from onRecv to parseMessage,
 * which reads an opcode byte, offers it to the "onOpcode" script hook and then calls the member
 * function found in a shared table. Reading is pulled: onConnect asks for the first frame, and
 * onRecv for the next once the current one is parsed. In a live session login comes first, because
 * it stores what the login packet is built from. Apart from the challenge, which triggers that
 * packet, the handlers defined here pass what they learn to ServerEvents or to the Lua handlers of
 * g_game.
 */
#include "client/protocol/ProtocolGame.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/math_util.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/SessionLink.h"
#include "client/protocol/LoginPacket.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ServerEvents.h"

#include <boost/system/error_code.hpp>

#include <exception>
#include <string>

// One entry for each value a u8 opcode can take, so parseMessage can index it without a range
// check.
struct ProtocolGame::OpcodeTable {
    // The empty braces set every entry to a null member pointer. parseMessage relies on that to
    // tell an opcode without a handler from one that has one; uninitialised entries would be
    // called as garbage.
    std::array<Handler, 256> handlers {};
};

// Builds the table on the first call and hands out the same constant object afterwards, for all
// protocol instances. A new server message needs its opcode constant, a handler declared in the
// class and an assignment here. Assigning to an index that is already filled replaces the entry
// without a warning, so two constants of equal value would leave only the later handler in force.
const ProtocolGame::OpcodeTable& ProtocolGame::opcodeTable()
{
    // Opcodes of server messages the client does not read yet stay empty and take the
    // "unhandled opcode" path; the "onOpcode" hook still sees them first.
    static const OpcodeTable table = [] {
        using namespace Proto;
        OpcodeTable t;
        // This has to be a reference: a plain auto would copy the array, and the table returned
        // below would stay empty.
        auto& h = t.handlers;
        h[ServerPendingGame] = &ProtocolGame::parsePendingGame;
        h[ServerUpdateNeeded] = &ProtocolGame::parseUpdateNeeded;
        h[ServerLoginError] = &ProtocolGame::parseLoginError;
        h[ServerLoginAdvice] = &ProtocolGame::parseLoginAdvice;
        h[ServerLoginWait] = &ProtocolGame::parseLoginWait;
        h[ServerLoginToken] = &ProtocolGame::parseLoginToken;
        // The two ping opcodes change meaning with a feature, but the table is built just once.
        // The feature is therefore tested inside the handlers on each message, not here.
        h[ServerPingA] = &ProtocolGame::parsePingA;
        h[ServerPingB] = &ProtocolGame::parsePingB;
        h[ServerChallenge] = &ProtocolGame::parseChallenge;
        h[ServerDeath] = &ProtocolGame::parseDeath;
        h[ServerMapShader] = &ProtocolGame::parseMapShader;
        h[ServerMapDescription] = &ProtocolGame::parseMapDescription;
        h[ServerMapMoveNorth] = &ProtocolGame::parseMapMoveNorth;
        h[ServerMapMoveEast] = &ProtocolGame::parseMapMoveEast;
        h[ServerMapMoveSouth] = &ProtocolGame::parseMapMoveSouth;
        h[ServerMapMoveWest] = &ProtocolGame::parseMapMoveWest;
        h[ServerUpdateTile] = &ProtocolGame::parseUpdateTile;
        h[ServerTileAddThing] = &ProtocolGame::parseTileAddThing;
        h[ServerTileTransformThing] = &ProtocolGame::parseTileTransformThing;
        h[ServerTileRemoveThing] = &ProtocolGame::parseTileRemoveThing;
        h[ServerCreatureMove] = &ProtocolGame::parseCreatureMove;
        h[ServerWorldLight] = &ProtocolGame::parseWorldLight;
        h[ServerCreatureBarrier] = &ProtocolGame::parseCreatureBarrier;
        h[ServerCreatureIcon] = &ProtocolGame::parseCreatureIcon;
        h[ServerCreatureHealth] = &ProtocolGame::parseCreatureHealth;
        h[ServerCreatureOutfit] = &ProtocolGame::parseCreatureOutfit;
        h[ServerCancelTarget] = &ProtocolGame::parseCancelTarget;
        h[ServerDefTrainingStart] = &ProtocolGame::parseDefTrainingStart;
        h[ServerFloorChangeUp] = &ProtocolGame::parseFloorChangeUp;
        h[ServerCreatureHealthBar] = &ProtocolGame::parseCreatureHealthBar;
        h[ServerCreatureName] = &ProtocolGame::parseCreatureName;
        h[ServerCreatureEnergy] = &ProtocolGame::parseCreatureEnergy;
        h[ServerMagicEffect] = &ProtocolGame::parseMagicEffect;
        h[ServerAnimatedText] = &ProtocolGame::parseAnimatedText;
        h[ServerDistanceMissile] = &ProtocolGame::parseDistanceMissile;
        h[ServerCombatStacks] = &ProtocolGame::parseCombatStacks;
        h[ServerCreatureLight] = &ProtocolGame::parseCreatureLight;
        h[ServerCreatureSpeed] = &ProtocolGame::parseCreatureSpeed;
        h[ServerCreatureSkulls] = &ProtocolGame::parseCreatureSkulls;
        h[ServerCreatureShields] = &ProtocolGame::parseCreatureShields;
        h[ServerCreatureUnpass] = &ProtocolGame::parseCreatureUnpass;
        h[ServerCreaturePartyId] = &ProtocolGame::parseCreaturePartyId;
        h[ServerPlayerHelpers] = &ProtocolGame::parsePlayerHelpers;
        h[ServerCreaturePvpRank] = &ProtocolGame::parseCreaturePvpRank;
        h[ServerCreatureMark] = &ProtocolGame::parseCreatureMark;
        h[ServerCreatureInPartyLevel] = &ProtocolGame::parseCreatureInPartyLevel;
        h[ServerCreatureShader] = &ProtocolGame::parseCreatureShader;
        h[ServerCreaturePathMove] = &ProtocolGame::parseCreaturePathMove;
        h[ServerTrappers] = &ProtocolGame::parseTrappers;
        h[ServerCreatureValue] = &ProtocolGame::parseCreatureValue;
        h[ServerMovementStepsBar] = &ProtocolGame::parseMovementStepsBar;
        h[ServerAttackingCreature] = &ProtocolGame::parseAttackingCreature;
        h[ServerCreatureDisconnected] = &ProtocolGame::parseCreatureDisconnected;
        h[ServerCreatureColorShader] = &ProtocolGame::parseCreatureColorShader;
        h[ServerCreatureProgressBar] = &ProtocolGame::parseCreatureProgressBar;
        h[ServerCreatureTextureEffect] = &ProtocolGame::parseCreatureTextureEffect;
        h[ServerCreaturesMark] = &ProtocolGame::parseCreaturesMark;
        h[ServerCreatureNameFont] = &ProtocolGame::parseCreatureNameFont;
        h[ServerLevelTextLock] = &ProtocolGame::parseLevelTextLock;
        h[ServerExtendedOpcode] = &ProtocolGame::parseExtendedOpcode;
        h[ServerMapChangeAwareRange] = &ProtocolGame::parseMapChangeAwareRange;
        h[ServerRemoteViewing] = &ProtocolGame::parseRemoteViewing;
        h[ServerFloorChangeDown] = &ProtocolGame::parseFloorChangeDown;

        // Talk, channels, texts and the local player's small messages.
        h[ServerTalk] = &ProtocolGame::parseTalk;
        h[ServerChannelList] = &ProtocolGame::parseChannelList;
        h[ServerOpenChannel] = &ProtocolGame::parseOpenChannel;
        h[ServerTextMessage] = &ProtocolGame::parseTextMessage;
        h[ServerGossamState] = &ProtocolGame::parseGossamState;
        h[ServerBlessings] = &ProtocolGame::parseBlessings;
        h[ServerPvpSituation] = &ProtocolGame::parsePvpSituation;
        h[ServerCancelWalk] = &ProtocolGame::parseCancelWalk;
        h[ServerWalkWait] = &ProtocolGame::parseWalkWait;
        h[ServerOpenPvpSituations] = &ProtocolGame::parseOpenPvpSituations;
        h[ServerPlayerModes] = &ProtocolGame::parsePlayerModes;
        h[ServerAddInventoryItem] = &ProtocolGame::parseAddInventoryItem;
        h[ServerRemoveInventoryItem] = &ProtocolGame::parseRemoveInventoryItem;
        h[ServerCloseContainer] = &ProtocolGame::parseCloseContainer;
        h[ServerCloseNpcTrade] = &ProtocolGame::parseCloseNpcTrade;
        h[ServerCloseTrade] = &ProtocolGame::parseCloseTrade;
        h[ServerOpenSupportWidget] = &ProtocolGame::parseOpenSupportWidget;
        h[ServerOpenPvpRewardsWindow] = &ProtocolGame::parseOpenPvpRewardsWindow;
        h[ServerSpawnedDbUpdate] = &ProtocolGame::parseSpawnedDbUpdate;
        h[ServerTutorialHint] = &ProtocolGame::parseTutorialHint;
        h[ServerMervikLogOpen] = &ProtocolGame::parseMervikLogOpen;
        h[ServerOpenPrivateChannel] = &ProtocolGame::parseOpenPrivateChannel;
        h[ServerRuleViolationChannel] = &ProtocolGame::parseRuleViolationChannel;
        h[ServerRuleViolationRemove] = &ProtocolGame::parseRuleViolationRemove;
        h[ServerRuleViolationCancel] = &ProtocolGame::parseRuleViolationCancel;
        h[ServerRuleViolationLock] = &ProtocolGame::parseRuleViolationLock;
        h[ServerOpenOwnPrivateChannel] = &ProtocolGame::parseOpenOwnPrivateChannel;
        h[ServerCloseChannel] = &ProtocolGame::parseCloseChannel;
        h[ServerSpellGroupCooldown] = &ProtocolGame::parseSpellGroupCooldown;
        h[ServerMultiUseCooldown] = &ProtocolGame::parseMultiUseCooldown;
        h[ServerVipLogout] = &ProtocolGame::parseVipLogout;
        h[ServerAutomapFlag] = &ProtocolGame::parseAutomapFlag;
        // Messages the client has no use for still need a handler that reads them. Server messages
        // carry no length of their own, so an unread payload would have its first byte taken for
        // the next opcode. Two opcodes with the same layout can share one skipping handler, as
        // here.
        h[ServerIgnoredValueAndFlag] = &ProtocolGame::skipValueAndFlag;
        h[ServerIgnoredValueAndFlagToo] = &ProtocolGame::skipValueAndFlag;
        h[ServerIgnoredValue] = &ProtocolGame::skipValue;
        h[ServerIgnoredFlag] = &ProtocolGame::skipFlag;
        h[ServerIgnoredNamedValue] = &ProtocolGame::skipNamedValue;
        h[ServerIgnoredTriples] = &ProtocolGame::skipTriples;

        // The outfit window, the VIP list, chests and recorded sessions.
        h[ServerOpenOutfitWindow] = &ProtocolGame::parseOpenOutfitWindow;
        h[ServerVipAdd] = &ProtocolGame::parseVipAdd;
        h[ServerVipStateChange] = &ProtocolGame::parseVipStateChange;
        h[ServerMervikLog] = &ProtocolGame::parseMervikLog;
        h[ServerChestStates] = &ProtocolGame::parseChestStates;
        h[ServerChestStateChange] = &ProtocolGame::parseChestStateChange;

        // The player's login, statistics, skills, party and cooldowns.
        h[ServerEnterGame] = &ProtocolGame::parseEnterGame;
        h[ServerLogin] = &ProtocolGame::parseLogin;
        h[ServerPlayerStats] = &ProtocolGame::parsePlayerStats;
        h[ServerPlayerInfo] = &ProtocolGame::parsePlayerInfo;
        h[ServerUnjustifiedPoints] = &ProtocolGame::parseUnjustifiedPoints;
        h[ServerSagaMarkers] = &ProtocolGame::parseSagaMarkers;
        h[ServerMaxDamageReceive] = &ProtocolGame::parseMaxDamageReceive;
        h[ServerSwitchTileState] = &ProtocolGame::parseSwitchTileState;
        h[ServerPlayerValue] = &ProtocolGame::parsePlayerValue;
        h[ServerPlayerSkills] = &ProtocolGame::parsePlayerSkills;
        h[ServerBonusesSummary] = &ProtocolGame::parseBonusesSummary;
        h[ServerJewelrySummary] = &ProtocolGame::parseJewelrySummary;
        h[ServerPlayerOfPartyInfo] = &ProtocolGame::parsePlayerOfPartyInfo;
        h[ServerOperatePartyWindow] = &ProtocolGame::parseOperatePartyWindow;
        h[ServerPartyAngleAndDistance] = &ProtocolGame::parsePartyAngleAndDistance;
        h[ServerDirectionArrow] = &ProtocolGame::parseDirectionArrow;
        h[ServerTeamFightEventStatus] = &ProtocolGame::parseTeamFightEventStatus;
        h[ServerSkivaneState] = &ProtocolGame::parseSkivaneState;
        h[ServerSkivaneCooldown] = &ProtocolGame::parseSkivaneCooldown;
        h[ServerTechniqueInfo] = &ProtocolGame::parseTechniqueInfo;
        h[ServerCancelCooldown] = &ProtocolGame::parseCancelCooldown;
        h[ServerEntitleTechnique] = &ProtocolGame::parseEntitleTechnique;
        h[ServerChangeSpellStack] = &ProtocolGame::parseChangeSpellStack;
        h[ServerSpellCooldown] = &ProtocolGame::parseSpellCooldown;

        // Containers, loot, the stash, trade, shops and item information.
        h[ServerOpenContainer] = &ProtocolGame::parseOpenContainer;
        h[ServerContainerAddItem] = &ProtocolGame::parseContainerAddItem;
        h[ServerContainerUpdateItem] = &ProtocolGame::parseContainerUpdateItem;
        h[ServerContainerRemoveItem] = &ProtocolGame::parseContainerRemoveItem;
        h[ServerAutoLootMessage] = &ProtocolGame::parseAutoLootMessage;
        // Only the entry points for the two stash opcodes are listed. The handlers for single
        // stash actions, such as parseStashOpen or parseStashAddItem, are chosen by a further
        // sub-type byte and have no opcode of their own in this table.
        h[ServerStash] = &ProtocolGame::parseStash;
        h[ServerGuildStash] = &ProtocolGame::parseGuildStash;
        h[ServerOpenNpcTrade] = &ProtocolGame::parseOpenNpcTrade;
        h[ServerPlayerGoods] = &ProtocolGame::parsePlayerGoods;
        h[ServerOwnTrade] = &ProtocolGame::parseOwnTrade;
        h[ServerCounterTrade] = &ProtocolGame::parseCounterTrade;
        h[ServerInGameShopOffer] = &ProtocolGame::parseInGameShopOffer;
        h[ServerInGameShopInfo] = &ProtocolGame::parseInGameShopInfo;
        h[ServerInGameShopPurchaseReturn] = &ProtocolGame::parseInGameShopPurchaseReturn;
        h[ServerShopMessage] = &ProtocolGame::parseShopMessage;
        h[ServerShopOffer] = &ProtocolGame::parseShopOffer;
        h[ServerItemTooltip] = &ProtocolGame::parseItemTooltip;
        h[ServerItemInfo] = &ProtocolGame::parseItemInfo;

        // The store, the tablet, dialogs, lists and windows.
        h[ServerCoinBalance] = &ProtocolGame::parseCoinBalance;
        h[ServerStoreOffers] = &ProtocolGame::parseStoreOffers;
        h[ServerStoreCategories] = &ProtocolGame::parseStoreCategories;
        h[ServerStorePurchaseComplete] = &ProtocolGame::parseStorePurchaseComplete;
        h[ServerStoreTransactionHistory] = &ProtocolGame::parseStoreTransactionHistory;
        h[ServerStoreError] = &ProtocolGame::parseStoreError;
        h[ServerTablet] = &ProtocolGame::parseTablet;
        h[ServerVexlabShop] = &ProtocolGame::parseVexlabShop;
        h[ServerGMActions] = &ProtocolGame::parseGMActions;
        h[ServerEditText] = &ProtocolGame::parseEditText;
        h[ServerEditList] = &ProtocolGame::parseEditList;
        h[ServerNpcDialog] = &ProtocolGame::parseNpcDialog;
        h[ServerQuestChestItems] = &ProtocolGame::parseQuestChestItems;
        h[ServerEventOffer] = &ProtocolGame::parseEventOffer;
        h[ServerDynamicSpellLoading] = &ProtocolGame::parseDynamicSpellLoading;
        h[ServerCommonData] = &ProtocolGame::parseCommonData;
        h[ServerSpellChanneling] = &ProtocolGame::parseSpellChanneling;
        h[ServerComboQueueResponse] = &ProtocolGame::parseComboQueueResponse;
        h[ServerSearchListIds] = &ProtocolGame::parseSearchListIds;
        h[ServerPlayerSearchList] = &ProtocolGame::parsePlayerSearchList;
        h[ServerPartySearchAskPlayer] = &ProtocolGame::parsePartySearchAskPlayer;
        // One opcode covers several windows, told apart by a window id in the payload. A new
        // window of that kind belongs behind parseWindows, not in this table.
        h[ServerWindows] = &ProtocolGame::parseWindows;
        h[ServerOpenDefTrainingWindow] = &ProtocolGame::parseOpenDefTrainingWindow;
        h[ServerCloseDefTrainingWindow] = &ProtocolGame::parseCloseDefTrainingWindow;
        h[ServerTutorial] = &ProtocolGame::parseTutorial;
        return t;
    }();
    return table;
}

ProtocolGame::ProtocolGame() = default;

// Covers the sessions that end before a login packet was built, for example when the connection
// failed: the password, token and session key would otherwise still be in memory when the strings
// are freed.
ProtocolGame::~ProtocolGame() { clearSecrets(); }

ProtocolGamePtr ProtocolGame::create() { return ProtocolGamePtr(new ProtocolGame); }

// The fields are filled before connect is called, because onConnect may send the login packet
// straight away and that packet is built from them. Nothing is sent from here.
void ProtocolGame::login(const std::string& accountName, const std::string& accountPassword, const std::string& host, uint16_t port,
    const std::string& characterName, const std::string& authenticatorToken, const std::string& sessionKey, uint16_t loginExtra)
{
    m_accountName = accountName;
    m_accountPassword = accountPassword;
    m_authenticatorToken = authenticatorToken;
    m_sessionKey = sessionKey;
    m_characterName = characterName;
    m_loginExtra = loginExtra;
    connect(host, port);
}

// Wipes the password, the authenticator token and the session key; the account and character names
// are kept. holdsSecrets tests the same three strings, so a new secret field has to be added to
// both methods.
void ProtocolGame::clearSecrets()
{
    LoginPacket::wipe(m_accountPassword);
    LoginPacket::wipe(m_authenticatorToken);
    LoginPacket::wipe(m_sessionKey);
}

void ProtocolGame::abandon()
{
    clearSecrets();
    // The protocol may be abandoned before it has a connection or after losing it, hence the test
    // for null.
    if (const ConnectionPtr connection = getConnection())
        connection->forgetCallbacks();
}

bool ProtocolGame::holdsSecrets() const { return !m_accountPassword.empty() || !m_authenticatorToken.empty() || !m_sessionKey.empty(); }

// Prepares the session in a fixed order: the script hook runs first, then the local player is
// taken from the current session, the checksum is switched on if used, and only then may a login
// packet go out. With FeatureChallengeOnLogin nothing is sent here; the read requested at the end
// brings the challenge, and parseChallenge sends the packet.
void ProtocolGame::onConnect()
{
    // Set again on every connect, so that the size check in onRecv applies to the first frame of
    // this connection.
    m_firstRecv = true;
    callScriptField("onConnect");
    m_localPlayer = SessionLink::current().getLocalPlayer();
    // Has to come before sendLoginPacket, so that the setting already holds for the first packet
    // sent.
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureProtocolChecksum)))
        enableChecksum();
    // Without a challenge the server has given no timestamp or random byte, so zeros take their
    // place.
    if (!g_gameConfig.getFeature(Proto::feature(Proto::FeatureChallengeOnLogin)))
        sendLoginPacket(0, 0);
    // The login packet may have failed and ended the connection.
    if (isConnected())
        recv();
}

// Checks the first frame if the feature asks for it, parses the frame and requests the next one.
// Each call leads to at most one further recv, so a frame is fully handled before the next is
// asked for.
void ProtocolGame::onRecv(const InputMessagePtr& inputMessage)
{
    if (m_firstRecv) {
        m_firstRecv = false;
        // The first frame then starts with a u16 giving the number of bytes after it. getU16 has
        // already moved past those two bytes when the sizes are compared: a frame with 12 unread
        // bytes must begin with the value 10, since 10 are left after the read.
        if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureMessageSizeCheck))) {
            int size = 0;
            try {
                size = inputMessage->getU16();
            } catch (const stdext::exception&) {
                // A frame too short to hold the u16 gets a size no byte count can equal, so it
                // takes the same failure path as a wrong size.
                size = -1;
            }
            if (size != inputMessage->getUnreadSize()) {
                g_logger.logWithTrace(Fw::LogError, "invalid message size", "ProtocolGame::onRecv");
                // A silent connection would wait for ever: end it the way every other failure does.
                onError(boost::system::errc::make_error_code(boost::system::errc::bad_message));
                return;
            }
        }
    }
    parseMessage(inputMessage);
    // A handler or script called while parsing may have ended the connection, so the next read is
    // requested only if it still stands. Leaving out this recv would stop the session from
    // receiving anything more.
    if (isConnected())
        recv();
}

// The error is reported before the connection is dropped. Besides being the network callback, this
// is called directly by onRecv when the first frame has a wrong size.
void ProtocolGame::onError(const boost::system::error_code& error)
{
    ServerEvents::current().processConnectionError(error);
    disconnect();
}

namespace {

// Whether a script has given the protocol an "onOpcode" hook, by the lookup a call would make.
bool hasOpcodeHook(LuaObject& protocol)
{
    // A cheap way out that leaves the Lua stack untouched.
    if (!g_lua.mayAnswerField(protocol, "onOpcode"))
        return false;
    g_lua.pushLuaObject(protocol.asLuaObject());
    g_lua.readField("onOpcode");
    const bool defined = !g_lua.isNil();
    // Removes the two values pushed above, the object and the field read from it. The nil test
    // looks at the top of the stack, so its result has to be stored before this line, and each new
    // push here must raise the count to keep the stack balanced.
    g_lua.popValues(2);
    return defined;
}

} // namespace

// Handles the server messages packed one after another in a received frame. Nothing marks where
// one ends, so each handler must consume exactly its own payload: reading one byte too few or too
// many makes the loop take payload bytes for opcodes. For the same reason the try block encloses
// the whole loop. After a failure the position of the next opcode is unknown, and the rest of the
// frame is given up.
void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    // Looked up once per received batch: a hook a script defines or removes between batches is
    // seen from the next one, and one removed during a batch is looked up again at every call.
    const bool hooked = hasOpcodeHook(*this);
    int opcode = -1;
    int prevOpcode = -1;
    const OpcodeTable& table = opcodeTable();
    // Captures by reference, so the log shows the values at the moment of failure. An opcode of -1
    // means nothing had been read yet. prevOpcode is set only after a built-in handler returns: if
    // 10 is handled here, 50 is taken by the script hook and 200 has no handler, the log names 200
    // as last and 10 as previous.
    auto logProblem = [&](const char* what) {
        g_logger.error(stdext::format("ProtocolGame parse message exception (%d bytes unread, last opcode is %d, prev opcode is %d): %s",
            msg->getUnreadSize(), opcode, prevOpcode, std::string(what)));
    };
    try {
        while (!msg->eof()) {
            opcode = msg->getU8();
            // Without FeatureLoginPending, the first opcode above ServerLastBeforeGame is itself
            // the sign that the game has begun. processGameStart therefore runs before that
            // message is dispatched, so its handler already finds the game started.
            if (!g_gameConfig.getFeature(Proto::feature(Proto::FeatureLoginPending)) && !m_gameStartProcessed
                && opcode > Proto::ServerLastBeforeGame) {
                // Set before the call, so that the start is not processed a second time even if
                // processGameStart throws or leads back into parseMessage.
                m_gameStartProcessed = true;
                ServerEvents::current().processGameStart();
            }
            // This leaves the whole rest of the frame unread, not just the one message, since the
            // length of the skipped payload is not known here. Neither the script hook nor a
            // handler sees the message.
            if (ServerEvents::current().isInCutScene() && Proto::isCutSceneOpcode(static_cast<uint8_t>(opcode)))
                return;

            // The position just after the opcode byte, where the payload begins.
            const uint32_t readPos = msg->getReadPos();
            if (hooked) {
                // A hook that returns true has taken over the message and must have read its
                // payload to the end, because the loop goes straight on to the next opcode.
                if (callScriptField<bool>("onOpcode", opcode, msg))
                    continue;
                // Undoes whatever the hook read before declining. With the payload at position 21,
                // a hook that reads a u32 and returns false leaves the position at 25; it goes
                // back to 21, so the built-in handler sees the full payload.
                msg->setReadPos(static_cast<uint16_t>(readPos));
            }

            // The opcode came from getU8, so it lies between 0 and 255 and always fits the table.
            // An empty entry raises an exception that is caught below, which logs the opcode and
            // ends the frame.
            const Handler handler = table.handlers[static_cast<size_t>(opcode)];
            if (!handler)
                stdext::throw_exception(stdext::format("unhandled opcode %d", opcode));
            (this->*handler)(msg);
            prevOpcode = opcode;
        }
    } catch (const stdext::exception& e) {
        logProblem(e.what());
    } catch (const std::exception& e) {
        // A standard exception (an allocation that failed, a script error) ends the message the
        // same way instead of reaching the main loop.
        logProblem(e.what());
    }
}

// --- Login sequence and connection --------------------------------------------------------

// 10: u32 player id.
void ProtocolGame::parsePendingGame(const InputMessagePtr& msg) { ServerEvents::current().processPendingGame(msg->getU32()); }

// 17: string, string.
void ProtocolGame::parseUpdateNeeded(const InputMessagePtr& msg)
{
    // The two strings are read in separate statements because C++ does not fix the order in which
    // function arguments are evaluated. Reading them inside the call could swap them.
    const std::string first = msg->getString();
    const std::string second = msg->getString();
    g_lua.callGlobalHandler("g_game", "onUpdateNeeded", first, second);
}

// 20: string text.
void ProtocolGame::parseLoginError(const InputMessagePtr& msg)
{
    // Set before the script is told, so hasLoginError already answers true inside an onLoginError
    // handler.
    m_loginError = true;
    g_lua.callGlobalHandler("g_game", "onLoginError", msg->getString());
}

// 21: string text.
void ProtocolGame::parseLoginAdvice(const InputMessagePtr& msg) { g_lua.callGlobalHandler("g_game", "onLoginAdvice", msg->getString()); }

// 22: string text, u8 seconds.
void ProtocolGame::parseLoginWait(const InputMessagePtr& msg)
{
    // Text and seconds are read into locals to keep their wire order, as in parseUpdateNeeded.
    const std::string text = msg->getString();
    const int seconds = msg->getU8();
    g_lua.callGlobalHandler("g_game", "onLoginWait", text, seconds);
}

// 24: u8 value; 0 means the token is accepted.
void ProtocolGame::parseLoginToken(const InputMessagePtr& msg)
{
    const bool accepted = msg->getU8() == 0;
    g_lua.callGlobalHandler("g_game", "onLoginToken", accepted);
}

// 29 and 30 (no payload) swap their meaning with feature 24: without it 30 is the server's
// ping and 29 the answer to the client's own.
void ProtocolGame::parsePingA(const InputMessagePtr&)
{
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureClientPing)))
        parsePing();
    else
        parsePingBack();
}

// The mirror image of parsePingA. The two tests must stay opposite, so that whichever way the
// feature is set, one opcode is the server's ping and the other the answer.
void ProtocolGame::parsePingB(const InputMessagePtr&)
{
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureClientPing)))
        parsePingBack();
    else
        parsePing();
}

void ProtocolGame::parsePing() { ServerEvents::current().processPing(); }

void ProtocolGame::parsePingBack()
{
    // During a replay the answers come from the recording and do not belong to a ping of the
    // running client, so they are dropped.
    if (!m_replayMode)
        ServerEvents::current().processPingBack();
}

// 31: u32 timestamp, u8 random.
// Only the login's first challenge counts: a later one would build the login packet again under
// a new XTEA key, and the server's next frame, still under the old one, would end the session.
void ProtocolGame::parseChallenge(const InputMessagePtr& msg)
{
    // Both fields are read before the check below, so that even an ignored challenge is consumed
    // and the next opcode is read from the right place.
    const uint32_t timestamp = msg->getU32();
    const uint8_t random = msg->getU8();
    if (m_loginSent) {
        g_logger.warning("ignoring a login challenge that arrived after the game login was sent");
        return;
    }
    sendLoginPacket(timestamp, random);
}

// 40: [u8 death type with feature 70], [u8 penalty with feature 4 when the type is 0].
void ProtocolGame::parseDeath(const InputMessagePtr& msg)
{
    int deathType = 0;
    // The value reported when the server sends no penalty.
    int penalty = 100;
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureDeathType)))
        deathType = msg->getU8();
    // Without the death type feature the type stays 0, so the penalty byte depends on its own
    // feature alone. With both features, type 0 followed by 60 reports (0, 60), while type 1 has
    // no second byte and reports (1, 100). Reading a penalty there would swallow the next opcode.
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeaturePenalityOnDeath)) && deathType == 0)
        penalty = msg->getU8();
    // The dead state is set and the walk stopped before the script runs, so an onDeath handler
    // finds both already done.
    ServerEvents::current().setDead(true);
    if (m_localPlayer)
        m_localPlayer->stopWalk();
    g_lua.callGlobalHandler("g_game", "onDeath", deathType, penalty);
}

// 185: no payload.
void ProtocolGame::parseDefTrainingStart(const InputMessagePtr&)
{
    // The message has no payload, so this value is drawn on the client. The reset comes before the
    // event is switched on.
    ServerEvents::current().resetDefTraining(stdext::random_range(1, 3));
    ServerEvents::current().eventDefTraining(true);
}
