#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}
namespace boost::system {
class error_code;
}

class Proxy;
class Session;

// The clock of the relay layer. The program runs with the defaults; tests shrink them all by
// one factor so that a relay that never answers or a silent session ends in milliseconds.
struct ProxyTimings {
    // Every relay is looked at this often: connect, ping, or give up.
    std::chrono::milliseconds relayCheck { 2500 };
    // A connection attempt, or the first ping after it, may last this long.
    std::chrono::milliseconds connectLimit { 12500 };
    // A ping of a ready relay may stay unanswered this long.
    std::chrono::milliseconds pingLimit { 7500 };
    // A check this close to a limit counts it as passed: the next check would be too late.
    std::chrono::milliseconds checkSlack { 50 };
    // Every session chooses its relays this often.
    std::chrono::milliseconds sessionCheck { 500 };
    // A session that hears nothing for longer ends with a time-out.
    std::chrono::milliseconds sessionIdle { 30000 };

    // Every duration multiplied by factor (at least 1 ms each).
    ProxyTimings scaled(double factor) const;
};

// The relay proxy layer: game connections (sessions) carried over several relay servers at
// once, with their own network service on their own thread. The main thread configures relays
// and opens, feeds and closes sessions; everything else happens on the relay thread, reached
// only by posting work to its service.
//
// What crosses threads: the relay and session lists are main-thread only; the registries, the
// relays' queues and states and the sessions' packet maps are relay-thread only. Pings,
// statistics and the terminated flags are atomics, so the main thread may read them at any time.
class ProxyManager {
public:
    // One game frame, its own 2-byte size field included. Called on the relay thread.
    using ReceiveCallback = std::function<void(const std::shared_ptr<std::vector<uint8_t>>& frame)>;
    // Why the session ended; called once, on the relay thread.
    using EndCallback = std::function<void(const boost::system::error_code& error)>;

    ProxyManager();
    ~ProxyManager();
    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    // Starts the relay thread; once only while running.
    void init();
    // Ends every session, terminates every relay and joins the thread. Can be started again.
    void terminate();
    bool isRunning() const { return m_running; }

    // Script API of g_proxy.
    void addProxy(const std::string& host, uint16_t port, int priority);
    void addExtendedProxy(const std::string& host, uint16_t port, uint16_t destinationPort, int priority);
    void removeProxy(const std::string& host, uint16_t port);
    void removeExtendedProxy(const std::string& host, uint16_t port, uint16_t destinationPort);
    void clear();
    // For sessions opened from now on; n <= 0 is taken as 1.
    void setMaxActiveProxies(int n) { m_maxActiveProxies = n <= 0 ? 1 : n; }
    int getMaxActiveProxies() const { return m_maxActiveProxies; }
    // "host:port" to the relay's ping.
    std::map<std::string, uint32_t> getProxies();
    // "host:port" to the relay's debug text.
    std::map<std::string, std::string> getProxiesDebugInfo();
    // The smallest non-zero ping over all relays, 0 when none has one.
    int getPing();

    // 0, and nothing created, when either callback is empty.
    uint32_t createSession(uint16_t port, ReceiveCallback receiveCallback, EndCallback endCallback);
    void removeSession(uint32_t sessionId);
    // One whole frame; an id without a live session is ignored.
    void send(uint32_t sessionId, std::vector<uint8_t> frame);

    size_t getProxyCount();

    // Applies to relays and sessions created from now on.
    void setTimings(const ProxyTimings& timings) { m_timings = timings; }
    const ProxyTimings& getTimings() const { return m_timings; }

    // The private network service; relay-thread objects are built on it.
    boost::asio::io_context& getService() { return *m_service; }

private:
    friend class Proxy;
    friend class Session;
    struct WorkGuard;

    void addRelay(const std::string& host, uint16_t port, uint16_t destinationPort, int priority, bool extended);
    void removeRelays(const std::string& host, uint16_t port, uint16_t destinationPort, bool extended);
    uint32_t newSessionId();

    std::unique_ptr<boost::asio::io_context> m_service;
    std::unique_ptr<WorkGuard> m_workGuard;
    std::atomic<bool> m_running { false };
    std::thread m_thread;
    int m_maxActiveProxies = 2;
    std::vector<std::weak_ptr<Proxy>> m_proxies;
    std::vector<std::weak_ptr<Session>> m_sessions;
    ProxyTimings m_timings;
    uint64_t m_nextRelayIdentity = 1;

    // Relay thread only. Keyed by identity, so sessions meet the relays in the order they were
    // created.
    std::map<uint64_t, std::weak_ptr<Proxy>> m_relayRegistry;
    std::map<uint32_t, std::weak_ptr<Session>> m_sessionRegistry;
};

extern ProxyManager g_proxy;
