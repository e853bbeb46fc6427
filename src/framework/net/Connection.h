#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/net/declarations.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The engine's asynchronous TCP client socket. Every operation starts on the main thread and
// every completion runs there, inside Connection::poll, so nothing is locked. Writes made
// during one pass of the main loop leave in one socket write. Failures (resolve, connect, read,
// write, time-out) reach the error callback with the library's error code and close the
// connection; nothing is thrown out of a completion.
class Connection : public LuaObject {
public:
    using ErrorCallback = std::function<void(const boost::system::error_code&)>;
    using RecvCallback = std::function<void(uint8_t*, uint16_t)>;
    using ConnectCallback = std::function<void()>;

    // Resolution, connect, each read and each write.
    static constexpr std::chrono::milliseconds kDefaultTimeout { 60000 };
    // A readUntil whose delimiter does not come within this many bytes fails with
    // "Message too long": the peer cannot make the input buffer grow without end.
    static constexpr size_t kMaxInputSize = 65535;

    Connection();
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // How long one poll runs completions before it leaves the rest to the next.
    static constexpr std::chrono::milliseconds kDefaultPollBudget { 20 };

    // The main loop's network step: restart g_ioService and run the ready completions in their
    // order, without blocking, until none is left or the poll budget is spent (at least one
    // runs). A socket that never runs dry, a flood of server messages, would otherwise keep the
    // main loop from its own work and its stop check. While g_dispatcher's interrupt check
    // answers true (a signal wants the program to end) none runs: the rest waits, in order.
    static void poll();
    // Tests shorten it to see the completions left for the next poll.
    static void setPollBudget(std::chrono::microseconds budget);
    // Stops g_ioService and drops the pool of output buffers (application shut-down).
    static void terminate();
    // The program keeps kDefaultTimeout; tests shorten it rather than wait a minute.
    static void setTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds getTimeout();

    void connect(const std::string& host, uint16_t port, const ConnectCallback& connectCallback);
    void close();

    // Each is ignored unless connected.
    void write(const uint8_t* buffer, size_t size);
    void read(uint16_t bytes, const RecvCallback& callback);
    // Up to and including the first delimiter; bytes after it stay for the next read.
    void readUntil(const std::string& delimiter, const RecvCallback& callback);

    void setErrorCallback(const ErrorCallback& errorCallback) { m_errorCallback = errorCallback; }
    // The owner's callbacks hold the owner, which holds this connection: an owner let go
    // without a close (the program's shut-down) drops them first, or neither is ever freed.
    // The socket and what is under way stay as they are.
    void forgetCallbacks();

    // The peer's IPv4 address, first octet in the lowest byte; IPv4 peers reached over IPv6
    // (::ffff:a.b.c.d) answer the same. A peer with a native IPv6 address answers 0: its
    // address is in getIpText. Without a remote endpoint, logs "Getting remote ip" and gives 0.
    uint32_t getIp();
    // The peer's address as text for either family; empty without a remote endpoint.
    std::string getIpText();
    // The last error (cleared by connect).
    const boost::system::error_code& getError() const;
    bool isConnecting() const { return m_connecting; }
    bool isConnected() const { return m_connected; }
    // stdext::micros at construction and at every completed connect and read.
    uint64_t getActivityTime() const { return m_activityTime; }

    struct Impl;
    // For Server, which accepts into the socket, and for the tests' seams.
    Impl& impl() { return *m_impl; }

private:
    friend class Server;
    // Fuzz targets and tests hand a connection one end of a local socket pair, already connected.
    friend struct ConnectionTestHook;

    void onResolve(const boost::system::error_code& error);
    void onConnect(const boost::system::error_code& error);
    void onCanWrite(const boost::system::error_code& error);
    void onWrite(const boost::system::error_code& error, size_t writeSize);
    void onRecv(const boost::system::error_code& error, size_t recvSize);
    void onTimeout(const boost::system::error_code& error, uint64_t generation, bool readTimer);
    void handleError(const boost::system::error_code& error);
    void internalWrite();
    void armReadTimer();
    void armWriteTimer();
    void cancelTimers();
    // Back to idle: flags, callbacks, pending operations and the socket; no flush.
    void release();
    // Runs a callback of the owner; an exception thrown out of it is logged and ends the
    // connection like a network error, so it never leaves the network service.
    template <class F> void runCallback(const char* where, F&& call);

    ConnectCallback m_connectCallback;
    ErrorCallback m_errorCallback;
    RecvCallback m_recvCallback;
    std::unique_ptr<Impl> m_impl;
    bool m_connected = false;
    bool m_connecting = false;
    uint64_t m_activityTime = 0;
};
