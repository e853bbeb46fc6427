#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/net/declarations.h"

#include <cstdint>
#include <memory>
#include <string>

// A listening socket for scripts: it accepts one incoming connection per acceptNext and hands
// it over as a Connection through "onAccept" (connection, message text, error number; 0 and
// the library's success text when it worked).
class Server : public LuaObject {
public:
    // Only the loopback interface unless the script names an address to listen on.
    static constexpr const char* kDefaultAddress = "127.0.0.1";

    ~Server() override;

    // A listening server, or null after logging "Failed to initialize server: %s". Port 0 takes
    // any free port (getPort tells which); an empty address is the default one.
    static ServerPtr create(uint16_t port, const std::string& address = kDefaultAddress);

    bool isOpen() const { return m_isOpen; }
    // Cancels a pending accept, which then reports "Operation canceled" through onAccept.
    // A failure is a stdext::exception naming "cancel" or "close".
    void close();
    void acceptNext();
    // The port listened on; 0 once closed.
    uint16_t getPort();

protected:
    Server();
    // Opens, binds and listens; false after logging the failure.
    bool listen(uint16_t port, const std::string& address);
    virtual void onAccept(const ConnectionPtr& connection, const std::string& message, int value);

private:
    struct Impl;

    bool m_isOpen = false;
    std::unique_ptr<Impl> m_impl;
};
