#pragma once

#include "client/things/const.h"

#include <cstddef>
#include <cstdint>

// The numbers of the game protocol: the game features that change its layouts, the opcodes of
// both directions and the chat message modes. Values are the wire's and must not be renumbered.
namespace Proto {

// Game features the protocol tests, by number.
enum Feature : uint8_t {
    FeatureProtocolChecksum = 1,
    FeatureAccountNames = 2,
    FeatureChallengeOnLogin = 3,
    FeaturePenalityOnDeath = 4,
    FeatureMounts = 12,
    FeatureCreatureEmblems = 14,
    FeatureFormatCreatureName = 22,
    FeatureClientPing = 24,
    FeatureMapMovePosition = 31,
    FeatureAttackSeq = 32,
    FeatureLoginPending = 35,
    FeatureCreatureSquareColor = 41,
    FeatureLooktypeU16 = 42,
    FeatureAddons = 44,
    FeaturePvpMode = 50,
    FeatureCreatureIcons = 54,
    FeatureExtendedGraphics = 60,
    FeatureMessageSizeCheck = 61,
    FeaturePreviewState = 62,
    FeatureLoginPacketEncryption = 63,
    FeatureClientVersion = 64,
    FeatureContentRevision = 65,
    FeatureAuthenticator = 67,
    FeatureSessionKey = 69,
    FeatureDeathType = 70,
};
inline Kzn::GameFeature feature(Feature value) { return static_cast<Kzn::GameFeature>(value); }

// Server opcodes this protocol reads itself; the rest of the table names them by number.
enum ServerOpcode : uint8_t {
    ServerPendingGame = 10,
    ServerUpdateNeeded = 17,
    ServerLoginError = 20,
    ServerLoginAdvice = 21,
    ServerLoginWait = 22,
    ServerLoginToken = 24,
    ServerPingA = 29,
    ServerPingB = 30,
    ServerChallenge = 31,
    ServerDeath = 40,
    ServerExtendedOpcode = 50,
    ServerLastBeforeGame = 50,
    ServerMapChangeAwareRange = 51,
    ServerMovementStepsBar = 54,
    ServerAttackingCreature = 61,
    ServerRemoteViewing = 66,
    ServerCreaturePvpRank = 67,
    ServerCreatureValue = 68,
    ServerCreatureDisconnected = 74,
    ServerCreatureInPartyLevel = 75,
    ServerCreatureColorShader = 82,
    ServerCreatureProgressBar = 83,
    ServerCreatureShader = 93,
    ServerMapShader = 94,
    ServerCreaturePathMove = 95,
    ServerMapDescription = 100,
    ServerMapMoveNorth = 101,
    ServerMapMoveEast = 102,
    ServerMapMoveSouth = 103,
    ServerMapMoveWest = 104,
    ServerUpdateTile = 105,
    ServerTileAddThing = 106,
    ServerTileTransformThing = 107,
    ServerTileRemoveThing = 108,
    ServerCreatureMove = 109,
    ServerCombatStacks = 115,
    ServerCreatureTextureEffect = 129,
    ServerWorldLight = 130,
    ServerMagicEffect = 131,
    ServerAnimatedText = 132,
    ServerDistanceMissile = 133,
    ServerCreatureMark = 134,
    ServerTrappers = 135,
    ServerCreatureBarrier = 137,
    ServerCreatureIcon = 139,
    ServerCreatureHealth = 140,
    ServerCreatureLight = 141,
    ServerCreatureOutfit = 142,
    ServerCreatureSpeed = 143,
    ServerCreatureSkulls = 144,
    ServerCreatureShields = 145,
    ServerCreatureUnpass = 146,
    ServerCreaturesMark = 147,
    ServerPlayerHelpers = 148,
    ServerCreatureNameFont = 153,
    ServerLevelTextLock = 154,
    ServerCreaturePartyId = 155,
    ServerCancelTarget = 163,
    ServerDefTrainingStart = 185,
    ServerFloorChangeUp = 190,
    ServerFloorChangeDown = 191,
    ServerCreatureHealthBar = 196,
    ServerCreatureName = 222,
    ServerCreatureEnergy = 237,

    // Talk, channels, texts and the local player's small messages.
    ServerGossamState = 76,
    ServerCloseContainer = 111,
    ServerAddInventoryItem = 120,
    ServerRemoveInventoryItem = 121,
    ServerCloseNpcTrade = 124,
    ServerCloseTrade = 127,
    ServerOpenSupportWidget = 136,
    ServerIgnoredValueAndFlag = 149,
    ServerBlessings = 156,
    ServerIgnoredValue = 157,
    ServerPvpSituation = 158,
    ServerSpellGroupCooldown = 165,
    ServerMultiUseCooldown = 166,
    ServerPlayerModes = 167,
    ServerOpenPvpRewardsWindow = 168,
    ServerSpawnedDbUpdate = 169,
    ServerTalk = 170,
    ServerChannelList = 171,
    ServerOpenChannel = 172,
    ServerOpenPrivateChannel = 173,
    ServerRuleViolationChannel = 174,
    ServerRuleViolationRemove = 175,
    ServerRuleViolationCancel = 176,
    ServerRuleViolationLock = 177,
    ServerOpenOwnPrivateChannel = 178,
    ServerCloseChannel = 179,
    ServerTextMessage = 180,
    ServerCancelWalk = 181,
    ServerWalkWait = 182,
    ServerOpenPvpSituations = 184,
    ServerVipLogout = 212,
    ServerTutorialHint = 220,
    ServerAutomapFlag = 221,
    ServerIgnoredValueAndFlagToo = 225,
    ServerMervikLogOpen = 238,
    ServerIgnoredFlag = 242,
    ServerIgnoredNamedValue = 243,
    ServerIgnoredTriples = 245,

    // The outfit window, the VIP list, chests and recorded sessions.
    ServerOpenOutfitWindow = 200,
    ServerChestStates = 201,
    ServerChestStateChange = 202,
    ServerVipAdd = 210,
    ServerVipStateChange = 211,
    ServerMervikLog = 239,

    // The player's login, statistics, skills, party and cooldowns.
    ServerEnterGame = 15,
    ServerLogin = 23,
    ServerSkivaneState = 55,
    ServerSkivaneCooldown = 56,
    ServerPlayerOfPartyInfo = 57,
    ServerOperatePartyWindow = 58,
    ServerPartyAngleAndDistance = 59,
    ServerTechniqueInfo = 62,
    ServerCancelCooldown = 63,
    ServerEntitleTechnique = 69,
    ServerDirectionArrow = 70,
    ServerChangeSpellStack = 71,
    ServerTeamFightEventStatus = 72,
    ServerSagaMarkers = 85,
    ServerPlayerValue = 97,
    ServerSwitchTileState = 98,
    ServerPlayerInfo = 159,
    ServerPlayerStats = 160,
    ServerPlayerSkills = 161,
    ServerSpellCooldown = 164,
    ServerUnjustifiedPoints = 183,
    ServerBonusesSummary = 186,
    ServerJewelrySummary = 187,
    ServerMaxDamageReceive = 231,

    // Containers, loot, the stash, trade, shops and item information.
    ServerItemTooltip = 60,
    ServerShopMessage = 64,
    ServerShopOffer = 65,
    ServerAutoLootMessage = 73,
    ServerInGameShopOffer = 77,
    ServerInGameShopInfo = 78,
    ServerOpenContainer = 110,
    ServerContainerAddItem = 112,
    ServerContainerUpdateItem = 113,
    ServerContainerRemoveItem = 114,
    ServerOpenNpcTrade = 122,
    ServerPlayerGoods = 123,
    ServerOwnTrade = 125,
    ServerCounterTrade = 126,
    ServerInGameShopPurchaseReturn = 152,
    ServerStash = 192,
    ServerGuildStash = 195,
    ServerItemInfo = 244,

    // The store, the tablet, dialogs, lists and windows.
    ServerGMActions = 11,
    ServerOpenDefTrainingWindow = 52,
    ServerCloseDefTrainingWindow = 53,
    ServerTutorial = 84,
    ServerSearchListIds = 86,
    ServerPlayerSearchList = 87,
    ServerPartySearchAskPlayer = 88,
    ServerEventOffer = 89,
    ServerDynamicSpellLoading = 91,
    ServerCommonData = 92,
    ServerComboQueueResponse = 96,
    ServerSpellChanneling = 119,
    ServerQuestChestItems = 138,
    ServerEditText = 150,
    ServerEditList = 151,
    ServerTablet = 203,
    ServerVexlabShop = 204,
    ServerCoinBalance = 223,
    ServerStoreError = 224,
    ServerNpcDialog = 230,
    ServerWindows = 250,
    ServerStoreOffers = 251,
    ServerStoreCategories = 252,
    ServerStoreTransactionHistory = 253,
    ServerStorePurchaseComplete = 254,
};

enum ClientOpcode : uint8_t {
    ClientLoginServer = 1,
    ClientEnterGame = 10,
    ClientLogout = 20,
    ClientExtendedOpcode = 50,
    ClientItemTooltip = 57,
    ClientLookItem = 58,
    ClientSpellPreview = 59,
    ClientTicket = 61,
    ClientChangeSkin = 67,
    ClientPartySearchList = 71,
    ClientDynamicSpellLoading = 75,
    ClientRequestItemDamage = 77,
    ClientAutoWalk = 100,
    ClientMove = 120,
    ClientBuyItem = 122,
    ClientSellItem = 123,
    ClientRequestTrade = 125,
    ClientSetLock = 129,
    ClientUseItem = 130,
    ClientUseItemWith = 131,
    ClientUseOnCreature = 132,
    ClientEditList = 138,
    ClientTalk = 150,
    ClientAnswerNpcDialog = 158,
    ClientChangeFightModes = 160,
    ClientAttack = 161,
    ClientFollow = 162,
    ClientCancelAttackAndFollow = 190,
    ClientChangeOutfit = 211,
    ClientEditVip = 222,
    ClientRuleViolationReport = 231,
    ClientRequestItemInfo = 243,
    ClientAnswerModalDialog = 249,
    ClientBuyStoreOffer = 252,
    ClientRequestTransactionHistory = 254,
};

// Creature markers inside a thing, and the static-text marker.
enum ThingMarker : uint16_t { StaticTextMarker = 96, UnknownCreature = 97, OutdatedCreature = 98, CreatureTurn = 99 };

// A tile run ends at a u16 of 0xFF00 or more; its low byte is the number of tiles skipped.
constexpr uint16_t kTileEndMarker = 0xFF00;
// x = 0xFFFF in a mapped-thing reference: a creature id follows instead of a position.
constexpr uint16_t kCreatureReference = 0xFFFF;

// Talks carry client modes up to 50 through the table; 255 is the mode the server knows as none.
constexpr uint8_t ModeTalkLastSent = 50;
constexpr uint8_t ModeInvalid = 255;

// The process-wide message-mode table, client mode to server byte. Empty until built; building
// it again gives the same table.
void buildMessageModesMap();
// The server byte of a client mode, 255 when it has none.
uint8_t translateMessageModeToServer(uint8_t clientMode);
// The first client mode, in ascending order, whose server byte this is; 255 when none.
uint8_t translateMessageModeFromServer(uint8_t serverByte);
size_t messageModeCount();

// The 26 server opcodes a cut scene stops at.
bool isCutSceneOpcode(uint8_t opcode);

} // namespace Proto
