/*
 * Gathers the login data, packs it into one message with up to two RSA blocks and sends it once
 * the connection stands. login() stores the credentials and connects; onConnect() then has
 * sendLoginPacket() read them from the members. Feature flags choose the optional fields, so the
 * layout follows the configured client version and features. The password and token are wiped
 * after the packet is built or has failed, and again on destruction.
 */
#include "client/protocol/ProtocolLogin.h"

#include "framework/stdext/cast.h"
#include "framework/stdext/format.h"
#include "framework/util/Crypt.h"
#include "framework/core/DataFileKeys.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/graphics/Graphics.h"
#include "framework/net/OutputMessage.h"

#include "client/things/GameConfig.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/protocol/LoginPacket.h"
#include "client/protocol/ProtocolCodes.h"

#include <boost/system/error_code.hpp>

#include <cstring>

namespace {

bool hasFeature(Proto::Feature f) { return g_gameConfig.getFeature(Proto::feature(f)); }

} // namespace

ProtocolLogin::ProtocolLogin() = default;

// Covers a login dropped before sendLoginPacket() ran, when the password and token are still held.
ProtocolLogin::~ProtocolLogin() { clearSecrets(); }

ProtocolLoginPtr ProtocolLogin::create() { return ProtocolLoginPtr(new ProtocolLogin); }

void ProtocolLogin::login(const std::string& host, uint16_t port, const std::string& accountName, const std::string& accountPassword,
    const std::string& authenticatorToken, uint8_t stayLogged)
{
    // The members are filled before connect(), because onConnect() takes no arguments and the
    // packet is built from them alone.
    m_accountName = accountName;
    m_accountPassword = accountPassword;
    m_authenticatorToken = authenticatorToken;
    m_stayLogged = stayLogged;
    connect(host, port);
}

void ProtocolLogin::cancelLogin() { disconnect(); }

void ProtocolLogin::clearSecrets()
{
    LoginPacket::wipe(m_accountPassword);
    LoginPacket::wipe(m_authenticatorToken);
}

void ProtocolLogin::onConnect() { sendLoginPacket(); }

// 1: u16 os, u16 protocol version, [u32 client version, feature 64], u16 content revision and
// u16 0 with feature 65 else u32 thing data signature, u32 sprite signature, u32 picture
// signature, [u8 0, feature 62];
// RSA block: u8 0, [4 x u32 XTEA key, feature 63], account (string with feature 2, else u32),
// string password, 48 bytes of key material, [extended data], zero padding;
// [feature 60: u8 1, u8 1, string vendor and renderer (renderer alone below 1072), string
// OpenGL version];
// [feature 67, second RSA block, enciphered with or without feature 63: u8 0, string token,
// [u8 stay logged in, feature 69], random padding].
void ProtocolLogin::sendLoginPacket()
{
    OutputMessagePtr msg = OutputMessage::create();
    bool built = false;
    try {
        msg->addU8(Proto::ClientLoginServer);
        msg->addU16(g_gameConfig.getOs());
        msg->addU16(static_cast<uint16_t>(g_gameConfig.getProtocolVersion()));
        if (hasFeature(Proto::FeatureClientVersion))
            msg->addU32(static_cast<uint32_t>(g_gameConfig.getClientVersion()));
        // Both branches write four bytes, so the sprite signature that follows sits at the same
        // place either way.
        if (hasFeature(Proto::FeatureContentRevision)) {
            msg->addU16(g_things.getContentRevision());
            msg->addU16(0);
        } else {
            msg->addU32(g_things.getDatSignature());
        }
        msg->addU32(g_sprites.getSprSignature());
        msg->addU32(kPictureSignature);
        if (hasFeature(Proto::FeaturePreviewState))
            msg->addU8(0);

        // The RSA block begins here; finishRsaBlock() needs this offset to tell the block from the
        // plain fields before it.
        uint32_t offset = msg->getMessageSize();
        msg->addU8(0);
        if (hasFeature(Proto::FeatureLoginPacketEncryption)) {
            // The key must be generated before its words are read, so that the block carries this
            // connection's own key.
            generateXteaKey();
            for (uint32_t word : getXteaKey())
                msg->addU32(word);
        } else {
            g_logger.warning("the login server packet goes out without encryption: the credentials and key material travel in the clear");
        }
        if (hasFeature(Proto::FeatureAccountNames))
            msg->addString(m_accountName);
        else
            msg->addU32(stdext::castOrDefault<uint32_t>(m_accountName));
        msg->addString(m_accountPassword);
        std::string material = DataFileKeys::key() + DataFileKeys::iv();
        // The field has no length prefix, so it must be exactly 48 bytes: 40 bytes of key and iv
        // would gain 8 zeros, 60 would lose the last 12.
        material.resize(kKeyMaterialSize, '\0');
        for (char byte : material)
            msg->addU8(static_cast<uint8_t>(byte));
        // Unlike a plain memset, explicit_bzero is not optimised away for a buffer that is never
        // read again.
        explicit_bzero(material.data(), material.size());
        if (const std::string extended = callScriptField<std::string>("getLoginExtendedData"); !extended.empty())
            msg->addString(extended);
        // A false result skips the sections below and reaches send() as built.
        built = LoginPacket::finishRsaBlock(*msg, offset, LoginPacket::Block::Credentials);

        if (built && hasFeature(Proto::FeatureExtendedGraphics)) {
            msg->addU8(1);
            msg->addU8(1);
            // Version 1071 sends the renderer alone; 1072 sends vendor and renderer as one string
            // joined by a space.
            if (g_gameConfig.getClientVersion() >= 1072)
                msg->addString(g_graphics.getVendor() + " " + g_graphics.getRenderer());
            else
                msg->addString(g_graphics.getRenderer());
            msg->addString(g_graphics.getVersion());
        }

        if (built && hasFeature(Proto::FeatureAuthenticator)) {
            // The second block starts after the graphics strings, so the offset is taken anew.
            offset = msg->getMessageSize();
            msg->addU8(0);
            msg->addString(m_authenticatorToken);
            if (hasFeature(Proto::FeatureSessionKey))
                msg->addU8(m_stayLogged != 0 ? 1 : 0);
            built = LoginPacket::finishRsaBlock(*msg, offset, LoginPacket::Block::Token);
        }
        if (!built)
            g_logger.logWithTrace(Fw::LogError, "the login data does not fit into the RSA block", "ProtocolLogin::sendLoginPacket");
    } catch (const std::exception& e) {
        g_logger.logWithTrace(
            Fw::LogError, stdext::format("the login packet cannot be built: %s", std::string(e.what())), "ProtocolLogin::sendLoginPacket");
        // The first block may already have set this to true when a later section throws; without
        // the reset a half-built message would count as complete.
        built = false;
    }
    // The message already holds its copies, so the members can go whatever the outcome. Another
    // attempt needs login() to fill them again.
    clearSecrets();
    // A failed send is reported as message_size and returns before recv(), so no answer is
    // awaited.
    if (!LoginPacket::send(*this, msg, built)) {
        onError(boost::system::errc::make_error_code(boost::system::errc::message_size));
        return;
    }
    recv();
}
