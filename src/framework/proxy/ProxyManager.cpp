/*
 * Owns the relay layer's network service and thread, and keeps the lists of relays and sessions
 * that the main thread works with. init() starts one thread that runs the service; relays and
 * sessions are created here, but their work is posted to that thread. The lists hold weak
 * pointers, so an object lives on through its own pending handlers and its entry may expire, which
 * is why entries are locked before use. terminate() ends the sessions and relays, lets the
 * remaining handlers run out and joins the thread, after which init() may be called again.
 */
#include "framework/proxy/ProxyManager.h"

#include "framework/proxy/Proxy.h"
#include "framework/proxy/Session.h"

#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <stdexcept>
#include <sys/random.h>

namespace asio = boost::asio;

ProxyManager g_proxy;

// Defined here so that the header can do with a forward declaration of io_context.
struct ProxyManager::WorkGuard {
    explicit WorkGuard(asio::io_context& service)
        : guard(service.get_executor())
    {
    }
    asio::executor_work_guard<asio::io_context::executor_type> guard;
};

ProxyTimings ProxyTimings::scaled(double factor) const
{
    auto scale = [factor](std::chrono::milliseconds value) {
        // The fraction is cut off and the result raised to at least 1 ms. With a factor of 0.001,
        // 2500 ms becomes 2 ms and 50 ms becomes 1 ms instead of 0.
        return std::chrono::milliseconds(std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(value.count()) * factor)));
    };
    // The values are matched by position, so their order has to follow the fields of ProxyTimings.
    return { scale(relayCheck), scale(connectLimit), scale(pingLimit), scale(checkSlack), scale(sessionCheck), scale(sessionIdle) };
}

ProxyManager::ProxyManager()
    : m_service(std::make_unique<asio::io_context>())
{
}

ProxyManager::~ProxyManager()
{
    // This returns at once if the thread is not running, so the lists are emptied separately
    // below.
    terminate();
    m_proxies.clear();
    m_sessions.clear();
    // Relays and sessions still queued (added while stopped) die with the service; they reach
    // back to the registries, which must still be there.
    m_service.reset();
}

void ProxyManager::init()
{
    if (m_running)
        return;
    // A service that has stopped does not run again without restart(). The work guard must exist
    // before the thread starts, or run() could find nothing to do and return straight away.
    m_service->restart();
    m_workGuard = std::make_unique<WorkGuard>(*m_service);
    m_running = true;
    m_thread = std::thread([this] { m_service->run(); });
}

void ProxyManager::terminate()
{
    if (!m_running)
        return;
    m_running = false;
    // The order matters: clear() has the relays cancel their timers, dropping the guard then lets
    // run() return when no work is left, and join() waits for that. Call this from outside the
    // relay thread, which cannot join itself.
    clear();
    m_workGuard.reset();
    m_thread.join();
    m_service->stop();
}

void ProxyManager::addProxy(const std::string& host, uint16_t port, int priority) { addRelay(host, port, 0, priority, false); }

void ProxyManager::addExtendedProxy(const std::string& host, uint16_t port, uint16_t destinationPort, int priority)
{
    addRelay(host, port, destinationPort, priority, true);
}

void ProxyManager::addRelay(const std::string& host, uint16_t port, uint16_t destinationPort, int priority, bool extended)
{
    for (auto& weakRelay : m_proxies) {
        // If an extended relay for port 7171 exists at an address, adding a plain one there does
        // nothing, while an extended one for port 7172 is added.
        auto relay = weakRelay.lock();
        // A plain relay stands for every relay of its address; an extended one only for its port.
        if (relay && relay->getHost() == host && relay->getPort() == port && (!extended || relay->getDestinationPort() == destinationPort))
            return;
    }
    auto relay = std::make_shared<Proxy>(*this, m_nextRelayIdentity++, host, port, destinationPort, priority);
    // The handler posted by start() holds a shared_ptr. Without it the relay would be destroyed
    // when this function returns, as the list keeps a weak pointer.
    relay->start();
    m_proxies.push_back(relay);
}

void ProxyManager::removeProxy(const std::string& host, uint16_t port) { removeRelays(host, port, 0, false); }

void ProxyManager::removeExtendedProxy(const std::string& host, uint16_t port, uint16_t destinationPort)
{
    removeRelays(host, port, destinationPort, true);
}

void ProxyManager::removeRelays(const std::string& host, uint16_t port, uint16_t destinationPort, bool extended)
{
    // Entries of relays that no longer exist are cleared out along the way. A plain removal
    // ignores the destination port and so takes the extended relays of the address too.
    std::erase_if(m_proxies, [&](const std::weak_ptr<Proxy>& weakRelay) {
        auto relay = weakRelay.lock();
        if (!relay)
            return true;
        if (relay->getHost() != host || relay->getPort() != port || (extended && relay->getDestinationPort() != destinationPort))
            return false;
        relay->terminate();
        return true;
    });
}

void ProxyManager::clear()
{
    // Emptying the lists alone would end nothing, because they hold weak pointers; the calls to
    // disconnect() and terminate() do that.
    for (auto& weakSession : m_sessions) {
        if (auto session = weakSession.lock())
            session->disconnect(asio::error::eof);
    }
    m_sessions.clear();
    for (auto& weakRelay : m_proxies) {
        if (auto relay = weakRelay.lock())
            relay->terminate();
    }
    m_proxies.clear();
}

std::map<std::string, uint32_t> ProxyManager::getProxies()
{
    std::map<std::string, uint32_t> result;
    for (auto& weakRelay : m_proxies) {
        if (auto relay = weakRelay.lock())
            result[relay->getHost() + ":" + std::to_string(relay->getPort())] = relay->getPing();
    }
    return result;
}

std::map<std::string, std::string> ProxyManager::getProxiesDebugInfo()
{
    std::map<std::string, std::string> result;
    for (auto& weakRelay : m_proxies) {
        if (auto relay = weakRelay.lock())
            result[relay->getHost() + ":" + std::to_string(relay->getPort())] = relay->getDebugInfo();
    }
    return result;
}

int ProxyManager::getPing()
{
    uint32_t best = 0;
    for (auto& weakRelay : m_proxies) {
        auto relay = weakRelay.lock();
        if (!relay)
            continue;
        uint32_t ping = relay->getPing();
        // A ping of 0 means not measured yet. Pings of 0, 80 and 5000 give 80; if the relays with
        // a value are all disconnected, the result is 5000.
        if (ping != 0 && (best == 0 || ping < best))
            best = ping;
    }
    return static_cast<int>(best);
}

size_t ProxyManager::getProxyCount()
{
    return static_cast<size_t>(
        std::count_if(m_proxies.begin(), m_proxies.end(), [](const std::weak_ptr<Proxy>& relay) { return !relay.expired(); }));
}

uint32_t ProxyManager::newSessionId()
{
    // Relays tell sessions apart by this number alone: it must not be guessable from outside
    // (the clock would be), nor equal that of a session still open here.
    for (;;) {
        uint32_t id = 0;
        // If this throws, createSession() has not created or listed a session yet.
        if (getrandom(&id, sizeof(id), 0) != static_cast<ssize_t>(sizeof(id)))
            throw std::runtime_error("no random numbers for a relay session id");
        // createSession() returns 0 for failure, so 0 cannot be an id.
        if (id == 0)
            continue;
        bool taken = std::any_of(m_sessions.begin(), m_sessions.end(), [id](const std::weak_ptr<Session>& weakSession) {
            auto session = weakSession.lock();
            return session && session->getId() == id;
        });
        if (!taken)
            return id;
    }
}

uint32_t ProxyManager::createSession(uint16_t port, ReceiveCallback receiveCallback, EndCallback endCallback)
{
    if (!receiveCallback || !endCallback)
        return 0;
    auto session
        = std::make_shared<Session>(*this, newSessionId(), port, m_maxActiveProxies, std::move(receiveCallback), std::move(endCallback));
    // The posted handler owns the session until start() has run on the relay thread, since
    // m_sessions keeps a weak pointer. The caller may get the id before the session has started.
    asio::post(*m_service, [session] { session->start(); });
    m_sessions.push_back(session);
    return session->getId();
}

void ProxyManager::removeSession(uint32_t sessionId)
{
    if (!m_running)
        return;
    // Expired entries are dropped in the same pass, and an id that is not found changes nothing
    // else.
    std::erase_if(m_sessions, [sessionId](const std::weak_ptr<Session>& weakSession) {
        auto session = weakSession.lock();
        if (!session)
            return true;
        if (session->getId() != sessionId)
            return false;
        session->disconnect(asio::error::eof);
        return true;
    });
}

void ProxyManager::send(uint32_t sessionId, std::vector<uint8_t> frame)
{
    for (auto& weakSession : m_sessions) {
        auto session = weakSession.lock();
        if (session && session->getId() == sessionId) {
            // The frame is moved away here, so the loop must end with this session.
            session->send(std::move(frame));
            return;
        }
    }
}
