// The client messages: one sender each, a fresh message with the opcode and the fields; the
// Protocol send adds the framing negotiated at login. Senders check nothing the game session
// has not checked already unless said so.
#include "framework/stdext/cast.h"
#include "framework/stdext/format.h"
#include "framework/util/Crypt.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/OutputMessage.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingTypeManager.h"
#include "client/protocol/LoginPacket.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"

#include <boost/system/error_code.hpp>

#include <algorithm>

namespace {

OutputMessagePtr message(uint8_t opcode)
{
    OutputMessagePtr msg = OutputMessage::create();
    msg->addU8(opcode);
    return msg;
}

bool hasFeature(Proto::Feature f) { return g_gameConfig.getFeature(Proto::feature(f)); }

// The first three dot-separated numbers of the version; a missing or non-numeric part is 0.
std::array<uint8_t, 3> versionParts(const std::string& version)
{
    std::array<uint8_t, 3> parts {};
    size_t start = 0;
    for (uint8_t& part : parts) {
        if (start > version.size())
            break;
        size_t end = version.find('.', start);
        if (end == std::string::npos)
            end = version.size();
        const std::string field = version.substr(start, end - start);
        // A number that does not fit the byte counts as missing too.
        if (!field.empty() && field.size() <= 3 && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int value = std::stoi(field);
            part = value <= 255 ? static_cast<uint8_t>(value) : 0;
        }
        start = end + 1;
    }
    return parts;
}

// Auto-walk direction bytes, by Kzn::Direction.
constexpr uint8_t kWalkBytes[] = { 3, 1, 7, 5, 2, 8, 6, 4 };

} // namespace

void ProtocolGame::addPosition(const OutputMessagePtr& msg, const Position& position)
{
    msg->addU16(static_cast<uint16_t>(position.x));
    msg->addU16(static_cast<uint16_t>(position.y));
    msg->addU8(position.z);
}

// u16 look type; a look type: u8 head, body, legs, feet, addons; look type 0: u16 item look
// type; then u16 mount.
void ProtocolGame::addOutfit(const OutputMessagePtr& msg, const Outfit& outfit)
{
    msg->addU16(static_cast<uint16_t>(outfit.getId()));
    if (outfit.getId() != 0) {
        msg->addU8(static_cast<uint8_t>(outfit.getHead()));
        msg->addU8(static_cast<uint8_t>(outfit.getBody()));
        msg->addU8(static_cast<uint8_t>(outfit.getLegs()));
        msg->addU8(static_cast<uint8_t>(outfit.getFeet()));
        msg->addU8(static_cast<uint8_t>(outfit.getAddons()));
    } else {
        msg->addU16(static_cast<uint16_t>(outfit.getAuxId()));
    }
    msg->addU16(static_cast<uint16_t>(outfit.getMount()));
}

// 10: u16 os, u16 protocol version, [u32 client version, feature 64], [u16 content revision,
// feature 65], [u8 0, feature 62], RSA block: u8 0, [4 x u32 XTEA key, u8 0, feature 63],
// session key and character name with feature 69, otherwise account (string with feature 2,
// else u32), character name, password, u16 login extra, [authenticator token, feature 67];
// [u32 challenge timestamp, u8 challenge random, feature 3]; u8 x 3 application version;
// [extended data from the "getLoginExtendedData" field]; zero padding to the key size.
void ProtocolGame::sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    m_loginSent = true;
    OutputMessagePtr msg = message(Proto::ClientEnterGame);
    msg->addU16(g_gameConfig.getOs());
    msg->addU16(static_cast<uint16_t>(g_gameConfig.getProtocolVersion()));
    if (hasFeature(Proto::FeatureClientVersion))
        msg->addU32(static_cast<uint32_t>(g_gameConfig.getClientVersion()));
    if (hasFeature(Proto::FeatureContentRevision))
        msg->addU16(g_things.getContentRevision());
    if (hasFeature(Proto::FeaturePreviewState))
        msg->addU8(0);

    const uint32_t offset = msg->getMessageSize();
    msg->addU8(0);
    if (hasFeature(Proto::FeatureLoginPacketEncryption)) {
        generateXteaKey();
        for (uint32_t word : getXteaKey())
            msg->addU32(word);
        msg->addU8(0);
    } else {
        g_logger.warning("the game login packet goes out without encryption: the credentials travel in the clear");
    }

    bool built = true;
    try {
        if (hasFeature(Proto::FeatureSessionKey)) {
            msg->addString(m_sessionKey);
            msg->addString(m_characterName);
        } else {
            if (hasFeature(Proto::FeatureAccountNames))
                msg->addString(m_accountName);
            else
                msg->addU32(stdext::castOrDefault<uint32_t>(m_accountName));
            msg->addString(m_characterName);
            msg->addString(m_accountPassword);
            msg->addU16(m_loginExtra);
            if (hasFeature(Proto::FeatureAuthenticator))
                msg->addString(m_authenticatorToken);
        }
        if (hasFeature(Proto::FeatureChallengeOnLogin)) {
            msg->addU32(challengeTimestamp);
            msg->addU8(challengeRandom);
        }
        for (uint8_t part : versionParts(g_gameConfig.getApplicationVersion()))
            msg->addU8(part);
        if (const std::string extended = callScriptField<std::string>("getLoginExtendedData"); !extended.empty())
            msg->addString(extended);
        built = LoginPacket::finishRsaBlock(*msg, offset, LoginPacket::Block::Credentials);
        if (!built)
            g_logger.logWithTrace(Fw::LogError,
                stdext::format("login data of %d bytes does not fit into the %d-byte RSA block",
                    static_cast<int>(msg->getMessageSize() - offset), g_crypt.rsaGetSize()),
                "ProtocolGame::sendLoginPacket");
    } catch (const std::exception& e) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("the game login packet cannot be built: %s", std::string(e.what())),
            "ProtocolGame::sendLoginPacket");
        built = false;
    }
    // The secrets have served their purpose either way.
    clearSecrets();
    if (!LoginPacket::send(*this, msg, built))
        onError(boost::system::errc::make_error_code(boost::system::errc::message_size));
}

// 20: no fields.
void ProtocolGame::sendLogout() { send(message(Proto::ClientLogout)); }

// 50: u8 extended opcode, string buffer; only once the server has enabled them.
void ProtocolGame::sendExtendedOpcode(uint8_t opcode, const std::string& buffer)
{
    if (!m_extendedOpcodesEnabled) {
        if (!m_replayMode)
            g_logger.error(stdext::format("Unable to send extended opcode %d, extended opcodes are not enabled", static_cast<int>(opcode)));
        return;
    }
    OutputMessagePtr msg = message(Proto::ClientExtendedOpcode);
    msg->addU8(opcode);
    msg->addString(buffer);
    send(msg);
}

// 100: u8 step count, u8 per step (North 3, East 1, South 7, West 5, NorthEast 2, SouthEast 8,
// SouthWest 6, NorthWest 4, else 0).
void ProtocolGame::sendAutoWalk(const std::vector<Kzn::Direction>& path)
{
    OutputMessagePtr msg = message(Proto::ClientAutoWalk);
    const size_t steps = std::min<size_t>(path.size(), 255);
    msg->addU8(static_cast<uint8_t>(steps));
    for (size_t i = 0; i < steps; ++i)
        msg->addU8(path[i] < Kzn::InvalidDirection ? kWalkBytes[path[i]] : 0);
    send(msg);
}

// 120: position from, u16 thing id, u8 stack position, position to, u16 count.
void ProtocolGame::sendMove(const Position& fromPos, int thingId, int stackPos, const Position& toPos, int count)
{
    OutputMessagePtr msg = message(Proto::ClientMove);
    addPosition(msg, fromPos);
    msg->addU16(static_cast<uint16_t>(thingId));
    msg->addU8(static_cast<uint8_t>(stackPos));
    addPosition(msg, toPos);
    msg->addU16(static_cast<uint16_t>(count));
    send(msg);
}

// 122: u16 item id, u8 subtype, u32 amount, u8, u8.
void ProtocolGame::sendBuyItem(int itemId, int subType, uint32_t amount, uint8_t second, uint8_t third)
{
    OutputMessagePtr msg = message(Proto::ClientBuyItem);
    msg->addU16(static_cast<uint16_t>(itemId));
    msg->addU8(static_cast<uint8_t>(subType));
    msg->addU32(amount);
    msg->addU8(second);
    msg->addU8(third);
    send(msg);
}

// 123: u16 item id, u8 subtype, u32 amount, u8.
void ProtocolGame::sendSellItem(int itemId, int subType, uint32_t amount, uint8_t second)
{
    OutputMessagePtr msg = message(Proto::ClientSellItem);
    msg->addU16(static_cast<uint16_t>(itemId));
    msg->addU8(static_cast<uint8_t>(subType));
    msg->addU32(amount);
    msg->addU8(second);
    send(msg);
}

// 125: position, u16 item id, u8 stack position, u32 creature id.
void ProtocolGame::sendRequestTrade(const Position& pos, int thingId, int stackPos, uint32_t creatureId)
{
    OutputMessagePtr msg = message(Proto::ClientRequestTrade);
    addPosition(msg, pos);
    msg->addU16(static_cast<uint16_t>(thingId));
    msg->addU8(static_cast<uint8_t>(stackPos));
    msg->addU32(creatureId);
    send(msg);
}

// 129: u8, position, u16 thing id, u8 stack position, u8.
void ProtocolGame::sendSetLock(uint8_t first, const Position& pos, int thingId, int stackPos, uint8_t third)
{
    OutputMessagePtr msg = message(Proto::ClientSetLock);
    msg->addU8(first);
    addPosition(msg, pos);
    msg->addU16(static_cast<uint16_t>(thingId));
    msg->addU8(static_cast<uint8_t>(stackPos));
    msg->addU8(third);
    send(msg);
}

// 130: position, u16 item id, u8 stack position, u8 container index, u8 right-click pickup,
// string, u8.
void ProtocolGame::sendUseItem(
    const Position& position, int itemId, int stackPos, int index, uint8_t rightClickPickup, const std::string& text, uint8_t last)
{
    OutputMessagePtr msg = message(Proto::ClientUseItem);
    addPosition(msg, position);
    msg->addU16(static_cast<uint16_t>(itemId));
    msg->addU8(static_cast<uint8_t>(stackPos));
    msg->addU8(static_cast<uint8_t>(index));
    msg->addU8(rightClickPickup);
    msg->addString(text);
    msg->addU8(last);
    send(msg);
}

// 131: position from, u16 item id, u8 stack position, position to, u16 target thing id, u8
// target stack position, u8, string, u8.
void ProtocolGame::sendUseItemWith(const Position& fromPos, int itemId, int fromStackPos, const Position& toPos, int toThingId,
    int toStackPos, uint8_t value, const std::string& text, uint8_t last)
{
    OutputMessagePtr msg = message(Proto::ClientUseItemWith);
    addPosition(msg, fromPos);
    msg->addU16(static_cast<uint16_t>(itemId));
    msg->addU8(static_cast<uint8_t>(fromStackPos));
    addPosition(msg, toPos);
    msg->addU16(static_cast<uint16_t>(toThingId));
    msg->addU8(static_cast<uint8_t>(toStackPos));
    msg->addU8(value);
    msg->addString(text);
    msg->addU8(last);
    send(msg);
}

// 132: position, u16 item id, u8 0, u32 creature id, u8.
void ProtocolGame::sendUseOnCreature(const Position& pos, int thingId, uint32_t creatureId, uint8_t last)
{
    OutputMessagePtr msg = message(Proto::ClientUseOnCreature);
    addPosition(msg, pos);
    msg->addU16(static_cast<uint16_t>(thingId));
    msg->addU8(0);
    msg->addU32(creatureId);
    msg->addU8(last);
    send(msg);
}

// 138: u8 door id, u32 id, string text.
void ProtocolGame::sendEditList(uint32_t id, uint8_t doorId, const std::string& text)
{
    OutputMessagePtr msg = message(Proto::ClientEditList);
    msg->addU8(doorId);
    msg->addU32(id);
    msg->addString(text);
    send(msg);
}

// 58: u16 item id, u16 count.
void ProtocolGame::sendLookItem(int itemId, int count)
{
    OutputMessagePtr msg = message(Proto::ClientLookItem);
    msg->addU16(static_cast<uint16_t>(itemId));
    msg->addU16(static_cast<uint16_t>(count));
    send(msg);
}

// 59: string words (1 to 255 bytes), u8 flag.
void ProtocolGame::sendSpellPreview(const std::string& words, uint8_t flag)
{
    if (words.empty())
        return;
    if (words.size() > 255) {
        g_logger.logWithTrace(Fw::LogError, "message too large", "ProtocolGame::sendSpellPreview");
        return;
    }
    OutputMessagePtr msg = message(Proto::ClientSpellPreview);
    msg->addString(words);
    msg->addU8(flag);
    send(msg);
}

// 150: u8 server mode, [string receiver for modes 5, 15, 47], [u16 channel for 6, 7, 8, 13],
// string text (1 to 255 bytes).
void ProtocolGame::sendTalk(uint8_t mode, int channelId, const std::string& receiver, const std::string& text)
{
    if (text.empty())
        return;
    if (text.size() > 255) {
        g_logger.logWithTrace(Fw::LogError, "message too large", "ProtocolGame::sendTalk");
        return;
    }
    OutputMessagePtr msg = message(Proto::ClientTalk);
    msg->addU8(mode <= Proto::ModeTalkLastSent ? Proto::translateMessageModeToServer(mode) : Proto::ModeInvalid);
    switch (mode) {
    case 5:
    case 15:
    case 47:
        msg->addString(receiver);
        break;
    case 6:
    case 7:
    case 8:
    case 13:
        msg->addU16(static_cast<uint16_t>(channelId));
        break;
    default:
        break;
    }
    msg->addString(text);
    send(msg);
}

// 158: u32, u8, u32, string.
void ProtocolGame::sendAnswerNpcDialog(uint32_t first, uint8_t second, uint32_t third, const std::string& text)
{
    OutputMessagePtr msg = message(Proto::ClientAnswerNpcDialog);
    msg->addU32(first);
    msg->addU8(second);
    msg->addU32(third);
    msg->addString(text);
    send(msg);
}

// 160: u8 fight mode, u8 chase mode, u8 safe fight, [u8 PvP mode, feature 50].
void ProtocolGame::sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    OutputMessagePtr msg = message(Proto::ClientChangeFightModes);
    msg->addU8(fightMode);
    msg->addU8(chaseMode);
    msg->addU8(safeFight ? 1 : 0);
    if (hasFeature(Proto::FeaturePvpMode))
        msg->addU8(pvpMode);
    send(msg);
}

// 71: u8.
void ProtocolGame::sendPartySearchList(uint8_t value)
{
    OutputMessagePtr msg = message(Proto::ClientPartySearchList);
    msg->addU8(value);
    send(msg);
}

// 67: u8 1, u16 spell, u32 skin.
void ProtocolGame::sendChangeSpellSkin(uint16_t spell, uint32_t skin)
{
    OutputMessagePtr msg = message(Proto::ClientChangeSkin);
    msg->addU8(1);
    msg->addU16(spell);
    msg->addU32(skin);
    send(msg);
}

// 67: u8 2, u32 skin.
void ProtocolGame::sendChangeTobbleSkin(uint32_t skin)
{
    OutputMessagePtr msg = message(Proto::ClientChangeSkin);
    msg->addU8(2);
    msg->addU32(skin);
    send(msg);
}

// 67: u8 3, u32 skin.
void ProtocolGame::sendChangeGossamSkin(uint32_t skin)
{
    OutputMessagePtr msg = message(Proto::ClientChangeSkin);
    msg->addU8(3);
    msg->addU32(skin);
    send(msg);
}

// 75: string, u32, u32, u8 count, count x string. The count is one byte: a longer list is cut.
void ProtocolGame::sendDynamicSpellLoading(const std::string& name, uint32_t first, uint32_t second, const std::vector<std::string>& list)
{
    OutputMessagePtr msg = message(Proto::ClientDynamicSpellLoading);
    msg->addString(name);
    msg->addU32(first);
    msg->addU32(second);
    const size_t count = std::min<size_t>(list.size(), 255);
    msg->addU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        msg->addString(list[i]);
    send(msg);
}

// 77: u8 kind; from kind 2 on: position of the item, u16 item id, u8 stack position.
void ProtocolGame::sendRequestItemDamage(uint8_t kind, const Position& pos, int itemId, int stackPos)
{
    OutputMessagePtr msg = message(Proto::ClientRequestItemDamage);
    msg->addU8(kind);
    if (kind >= 2) {
        addPosition(msg, pos);
        msg->addU16(static_cast<uint16_t>(itemId));
        msg->addU8(static_cast<uint8_t>(stackPos));
    }
    send(msg);
}

// 57: u8 type; 0: position, u16 item id, u8 stack position; 1: u8 flag (0 or 1), u8 value;
// 2: u16 item id, u8 count; 4: u16 item id.
void ProtocolGame::sendItemTooltipRequest(const ItemPtr& item, int type, int flag, int value)
{
    if (type == 3 || type < 0 || type > 4) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("unknow item tooltip type %d", type), "ProtocolGame::sendItemTooltipRequest");
        return;
    }
    if (type != 1 && !item)
        return;
    OutputMessagePtr msg = message(Proto::ClientItemTooltip);
    msg->addU8(static_cast<uint8_t>(type));
    switch (type) {
    case 0:
        addPosition(msg, item->getPosition());
        msg->addU16(static_cast<uint16_t>(item->getId()));
        msg->addU8(static_cast<uint8_t>(item->getStackPos()));
        break;
    case 1:
        msg->addU8(flag != 0 ? 1 : 0);
        msg->addU8(static_cast<uint8_t>(value));
        break;
    case 2:
        msg->addU16(static_cast<uint16_t>(item->getId()));
        msg->addU8(static_cast<uint8_t>(item->isStackable() ? item->getCount() : 1));
        break;
    default:
        msg->addU16(static_cast<uint16_t>(item->getId()));
        break;
    }
    send(msg);
}

// 161: u32 creature id, [u32 sequence, feature 32].
void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t seq)
{
    OutputMessagePtr msg = message(Proto::ClientAttack);
    msg->addU32(creatureId);
    if (hasFeature(Proto::FeatureAttackSeq))
        msg->addU32(seq);
    send(msg);
}

// 162: u32 creature id, [u32 sequence, feature 32].
void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t seq)
{
    OutputMessagePtr msg = message(Proto::ClientFollow);
    msg->addU32(creatureId);
    if (hasFeature(Proto::FeatureAttackSeq))
        msg->addU32(seq);
    send(msg);
}

// 190: no fields.
void ProtocolGame::sendCancelAttackAndFollow() { send(message(Proto::ClientCancelAttackAndFollow)); }

// 211: look type (u16 with feature 42, else u8), u8 head, body, legs, feet, [u8 addons,
// feature 44], [u16 mount, feature 12], u16 value.
void ProtocolGame::sendChangeOutfit(const Outfit& outfit, uint8_t value)
{
    OutputMessagePtr msg = message(Proto::ClientChangeOutfit);
    if (hasFeature(Proto::FeatureLooktypeU16))
        msg->addU16(static_cast<uint16_t>(outfit.getId()));
    else
        msg->addU8(static_cast<uint8_t>(outfit.getId()));
    msg->addU8(static_cast<uint8_t>(outfit.getHead()));
    msg->addU8(static_cast<uint8_t>(outfit.getBody()));
    msg->addU8(static_cast<uint8_t>(outfit.getLegs()));
    msg->addU8(static_cast<uint8_t>(outfit.getFeet()));
    if (hasFeature(Proto::FeatureAddons))
        msg->addU8(static_cast<uint8_t>(outfit.getAddons()));
    if (hasFeature(Proto::FeatureMounts))
        msg->addU16(static_cast<uint16_t>(outfit.getMount()));
    msg->addU16(value);
    send(msg);
}

// 222: u32 player id, string description, u32 icon, u8 notify.
void ProtocolGame::sendEditVip(uint32_t playerId, const std::string& description, uint32_t icon, uint8_t notify)
{
    OutputMessagePtr msg = message(Proto::ClientEditVip);
    msg->addU32(playerId);
    msg->addString(description);
    msg->addU32(icon);
    msg->addU8(notify);
    send(msg);
}

// 231: string, u8, u8, string, string, u16, u8.
void ProtocolGame::sendRuleViolationReport(const std::string& name, uint8_t reason, uint8_t action, const std::string& comment,
    const std::string& statement, uint16_t statementId, uint8_t ipBanishment)
{
    OutputMessagePtr msg = message(Proto::ClientRuleViolationReport);
    msg->addString(name);
    msg->addU8(reason);
    msg->addU8(action);
    msg->addString(comment);
    msg->addString(statement);
    msg->addU16(statementId);
    msg->addU8(ipBanishment);
    send(msg);
}

// 243: u8, u16 item id, u8.
void ProtocolGame::sendRequestItemInfo(int itemId, uint8_t second, uint8_t third)
{
    OutputMessagePtr msg = message(Proto::ClientRequestItemInfo);
    msg->addU8(second);
    msg->addU16(static_cast<uint16_t>(itemId));
    msg->addU8(third);
    send(msg);
}

// 249: u32 dialog id, u8 button, u32 choice, u16, string.
void ProtocolGame::sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint32_t choice, uint16_t value, const std::string& text)
{
    OutputMessagePtr msg = message(Proto::ClientAnswerModalDialog);
    msg->addU32(dialogId);
    msg->addU8(button);
    msg->addU32(choice);
    msg->addU16(value);
    msg->addString(text);
    send(msg);
}

// 252: u32 offer id, u8 product type, [string name when the type is 1].
void ProtocolGame::sendBuyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name)
{
    OutputMessagePtr msg = message(Proto::ClientBuyStoreOffer);
    msg->addU32(offerId);
    msg->addU8(productType);
    if (productType == 1)
        msg->addString(name);
    send(msg);
}

// 254: u16 page, u32 entries per page.
void ProtocolGame::sendRequestTransactionHistory(uint16_t page, uint32_t entriesPerPage)
{
    OutputMessagePtr msg = message(Proto::ClientRequestTransactionHistory);
    msg->addU16(page);
    msg->addU32(entriesPerPage);
    send(msg);
}

// 61: u8 1, four strings.
void ProtocolGame::sendNewTicket(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    OutputMessagePtr msg = message(Proto::ClientTicket);
    msg->addU8(1);
    for (const std::string* text : { &a, &b, &c, &d })
        msg->addString(*text);
    send(msg);
}

// 61: u8 2, u32 ticket id, then u8 status when it is not 0, else u8 0 and two strings.
void ProtocolGame::sendTicketMessage(uint32_t ticketId, uint8_t status, const std::string& a, const std::string& b)
{
    OutputMessagePtr msg = message(Proto::ClientTicket);
    msg->addU8(2);
    msg->addU32(ticketId);
    msg->addU8(status);
    if (status == 0) {
        msg->addString(a);
        msg->addString(b);
    }
    send(msg);
}

// 61: u8 5, u32 ticket id, u8 mark.
void ProtocolGame::sendMarkTicket(uint32_t ticketId, uint8_t mark)
{
    OutputMessagePtr msg = message(Proto::ClientTicket);
    msg->addU8(5);
    msg->addU32(ticketId);
    msg->addU8(mark);
    send(msg);
}

// 61: u8 4, u32 ticket id.
void ProtocolGame::sendTicketMessagesRequest(uint32_t ticketId)
{
    OutputMessagePtr msg = message(Proto::ClientTicket);
    msg->addU8(4);
    msg->addU32(ticketId);
    send(msg);
}
