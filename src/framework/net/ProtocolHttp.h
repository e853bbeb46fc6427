#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/net/Connection.h"
#include "framework/net/declarations.h"

#include <cstdint>
#include <string>

// Raw TCP text for scripts: sends what the script gives it and reads answers block by block up
// to an empty line ("\r\n\r\n"). It formats nothing itself, despite its name.
class ProtocolHttp : public LuaObject {
public:
    ProtocolHttp() = default;
    ~ProtocolHttp() override;
    static ProtocolHttpPtr create();

    // A previous connection is closed first.
    void connect(const std::string& host, uint16_t port);
    void disconnect();
    void send(const std::string& message);
    void recv();

protected:
    // The base raises the script callbacks "onConnect", "onRecv" (the block, delimiter
    // included) and "onError" (message text, error number); after onError the connection is
    // closed and dropped.
    virtual void onConnect();
    virtual void onRecv(const std::string& message);
    virtual void onError(const boost::system::error_code& error);

private:
    // Fuzz targets and tests give the protocol a connection of their own making.
    friend struct ProtocolHttpTestHook;

    void handleError(const boost::system::error_code& error);

    ConnectionPtr m_connection;
};
