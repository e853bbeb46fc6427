// The premium-coin store's messages: the client keeps nothing of them, but reads each to its end
// so the rest of the message stays aligned; two of them leave a line in the log.
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"

#include "client/protocol/ProtocolGame.h"

#include <string>

namespace {

constexpr uint8_t kBalanceFollows = 1;

void skipStrings(const InputMessagePtr& msg, int count)
{
    for (int i = 0; i < count; ++i)
        msg->getString();
}

// u8 update flag; flag 1: u32, u32
void skipCoinBalance(const InputMessagePtr& msg)
{
    if (msg->getU8() == kBalanceFollows) {
        msg->getU32();
        msg->getU32();
    }
}

// string; string; u8 n; n strings; string: an offer of a category and a category's entry alike
void skipOffer(const InputMessagePtr& msg)
{
    msg->getString();
    msg->getString();
    skipStrings(msg, msg->getU8());
    msg->getString();
}

} // namespace

// 223: the balance block alone
void ProtocolGame::parseCoinBalance(const InputMessagePtr& msg) { skipCoinBalance(msg); }

// 251: the balance block; u16 count; count offers
void ProtocolGame::parseStoreOffers(const InputMessagePtr& msg)
{
    skipCoinBalance(msg);
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i)
        skipOffer(msg);
}

// 252: string; u16 count; count times (u32; string; string; u32; u8; u8; u8 n; n strings; u16 m;
//      m offers)
void ProtocolGame::parseStoreCategories(const InputMessagePtr& msg)
{
    msg->getString();
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        msg->getU32();
        msg->getString();
        msg->getString();
        msg->getU32();
        msg->getU8();
        msg->getU8();
        skipStrings(msg, msg->getU8());
        const int offers = msg->getU16();
        for (int j = 0; j < offers; ++j)
            skipOffer(msg);
    }
}

// 254: u8; string message; u32; u32
void ProtocolGame::parseStorePurchaseComplete(const InputMessagePtr& msg)
{
    msg->getU8();
    const std::string message = msg->getString();
    msg->getU32();
    msg->getU32();
    g_logger.log(Fw::LogInfo, stdext::format("Purchase Complete: %s", message));
}

// 253: u16; u8; u8 count; count times (u16 time; u8 type; u32 change; string product name).
//      Each entry is logged once it is read whole, so a short entry logs nothing of itself.
void ProtocolGame::parseStoreTransactionHistory(const InputMessagePtr& msg)
{
    msg->getU16();
    msg->getU8();
    const int count = msg->getU8();
    for (int i = 0; i < count; ++i) {
        const int time = msg->getU16();
        const int type = msg->getU8();
        // A change is a signed amount of coins on the wire: spending shows negative.
        const auto change = static_cast<int32_t>(msg->getU32());
        const std::string productName = msg->getString();
        g_logger.log(Fw::LogError, stdext::format("Time %i, type %i, change %i, product name %s", time, type, change, productName));
    }
}

// 224: u8 error type; string message
void ProtocolGame::parseStoreError(const InputMessagePtr& msg)
{
    const int type = msg->getU8();
    const std::string message = msg->getString();
    g_logger.log(Fw::LogError, stdext::format("Store Error: %s [%i]", message, type));
}
