/*
 * Gives scripts one Connection at a time: connect makes it, send and recv go through it, and
 * disconnect drops it. Results come back as script callbacks, and an error ends the connection
 * once the script has been told. Without a connection, send and recv do nothing and raise no
 * callback.
 */
#include "framework/net/ProtocolHttp.h"

#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/Connection.h"

#include <boost/system/error_code.hpp>

ProtocolHttp::~ProtocolHttp()
{
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
}

ProtocolHttpPtr ProtocolHttp::create() { return ProtocolHttpPtr(new ProtocolHttp); }

void ProtocolHttp::connect(const std::string& host, uint16_t port)
{
    // An open previous connection would go on raising its errors here and end the new one.
    disconnect();
    ProtocolHttpPtr self(this);
    m_connection = ConnectionPtr(new Connection);
    m_connection->setErrorCallback([self](const boost::system::error_code& error) { self->handleError(error); });
    m_connection->connect(host, port, [self] { self->onConnect(); });
}

void ProtocolHttp::disconnect()
{
    if (m_connection) {
        // Moved out first, so m_connection is already null if close leads back into this object,
        // and the local keeps the connection alive until close returns.
        ConnectionPtr connection = std::move(m_connection);
        connection->close();
    }
}

void ProtocolHttp::send(const std::string& message)
{
    if (m_connection)
        m_connection->write(reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

void ProtocolHttp::recv()
{
    if (!m_connection)
        return;
    ProtocolHttpPtr self(this);
    // One call reads one block; the script calls recv again for the next.
    m_connection->readUntil(
        "\r\n\r\n", [self](uint8_t* buffer, uint16_t size) { self->onRecv(std::string(reinterpret_cast<const char*>(buffer), size)); });
}

void ProtocolHttp::handleError(const boost::system::error_code& error)
{
    onError(error);
    disconnect();
}

void ProtocolHttp::onConnect() { callScriptField("onConnect"); }

void ProtocolHttp::onRecv(const std::string& message) { callScriptField("onRecv", message); }

void ProtocolHttp::onError(const boost::system::error_code& error) { callScriptField("onError", error.message(), error.value()); }
