#pragma once

#include "framework/net/Protocol.h"

#include <cstdint>
#include <string>

class ProtocolLogin;
using ProtocolLoginPtr = stdext::shared_object_ptr<ProtocolLogin>;

// The connection to the login server, the first step of a session: it sends the credentials and
// a description of the client, and leaves every answer to the scripts' "onRecv" and "onError".
class ProtocolLogin : public Protocol {
public:
    // The constant the login server compares with its own to accept this client's pictures.
    static constexpr uint32_t kPictureSignature = 0x45424652;
    // Bytes of the data-file key material that travel in the first block.
    static constexpr size_t kKeyMaterialSize = 48;

    ProtocolLogin();
    ~ProtocolLogin() override;
    static ProtocolLoginPtr create();

    void login(const std::string& host, uint16_t port, const std::string& accountName, const std::string& accountPassword,
        const std::string& authenticatorToken, uint8_t stayLogged);
    void cancelLogin();
    // Builds and sends the login packet, then starts receiving; nothing is sent when the
    // credentials do not fit the RSA blocks, and the failure reaches onError.
    void sendLoginPacket();
    void onConnect() override;

    // Whether a password or an authenticator token is still held.
    bool holdsSecrets() const { return !m_accountPassword.empty() || !m_authenticatorToken.empty(); }

private:
    void clearSecrets();

    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    uint8_t m_stayLogged = 0;
};
