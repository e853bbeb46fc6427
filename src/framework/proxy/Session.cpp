#include "framework/proxy/Session.h"

#include "framework/proxy/Proxy.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

error_code badRelayPacket() { return error_code(EBADMSG, boost::system::system_category()); }

// Score difference by which a ready relay must beat the worst active one before a session
// moves over to it.
constexpr uint32_t kSwitchMargin = 20;

// A frame that follows the last one sooner than this is part of a burst: the relay thread takes
// the rest of it and writes it in few writes, where the sender would make one per frame and relay.
// Anything that waited for an answer comes later than this.
constexpr std::chrono::microseconds kBurstGap { 10 };

} // namespace

Session::Session(ProxyManager& manager, uint32_t id, uint16_t destinationPort, int maxActiveProxies,
    ProxyManager::ReceiveCallback receiveCallback, ProxyManager::EndCallback endCallback)
    : m_manager(manager)
    , m_timings(manager.getTimings())
    , m_checkTimer(manager.getService())
    , m_id(id)
    , m_destinationPort(destinationPort)
    , m_receiveCallback(std::move(receiveCallback))
    , m_endCallback(std::move(endCallback))
    , m_maxActiveProxies(maxActiveProxies)
    , m_lastReceive(std::chrono::steady_clock::now())
{
}

Session::~Session() = default;

void Session::start()
{
    if (m_terminated)
        return;
    m_manager.m_sessionRegistry[m_id] = weak_from_this();
    m_lastReceive = std::chrono::steady_clock::now();
    check({});
    // Frames queued until now are posted behind this start: they still leave before any sent
    // from now on, which see the queue not empty until they have.
    std::lock_guard lock(m_mutex);
    m_started = true;
}

void Session::armCheck()
{
    m_checkTimer.expires_after(m_timings.sessionCheck);
    m_checkTimer.async_wait([self = shared_from_this()](const error_code& error) { self->check(error); });
}

void Session::check(const error_code& error)
{
    if (m_terminated || error)
        return;
    if (std::chrono::steady_clock::now() - m_lastReceive > m_timings.sessionIdle) {
        disconnect(asio::error::timed_out);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        selectProxies();
    }
    armCheck();
}

void Session::dropActive(uint64_t identity) { m_activeProxies.erase(identity); }

void Session::dropAcknowledged()
{
    m_unacknowledgedPackets.erase(
        m_unacknowledgedPackets.begin(), m_unacknowledgedPackets.upper_bound(m_acknowledged.load(std::memory_order_relaxed)));
}

// m_mutex held.
void Session::selectProxies()
{
    // Relays that left the layer are no longer in the registry, so the walk below would never see
    // them again: let go of them first.
    for (auto it = m_activeProxies.begin(); it != m_activeProxies.end();) {
        auto relay = it->second.lock();
        if (!relay || relay->isTerminated() || !m_manager.m_relayRegistry.contains(it->first))
            it = m_activeProxies.erase(it);
        else
            ++it;
    }

    std::shared_ptr<Proxy> candidate, bestActive, worstActive;
    for (auto& [identity, weakRelay] : m_manager.m_relayRegistry) {
        auto relay = weakRelay.lock();
        if (!relay)
            continue;
        if (relay->isExtended() && relay->getDestinationPort() != m_destinationPort)
            continue;
        bool active = m_activeProxies.contains(identity);
        if (relay->getState() != Proxy::Ready) {
            if (active)
                dropActive(identity);
            continue;
        }
        uint32_t score = relay->getScore();
        if (!active) {
            if (!candidate || score < candidate->getScore())
                candidate = relay;
            continue;
        }
        if (!bestActive || score < bestActive->getScore())
            bestActive = relay;
        if (!worstActive || score > worstActive->getScore())
            worstActive = relay;
    }

    if (!candidate)
        return;

    bool switchWanted = worstActive && worstActive != bestActive && candidate->getScore() + kSwitchMargin < worstActive->getScore();
    if (static_cast<int>(m_activeProxies.size()) != m_maxActiveProxies || switchWanted) {
        candidate->sendSessionOpen(m_id, m_destinationPort);
        candidate->addSession();
        m_activeProxies[candidate->getIdentity()] = candidate;
        dropAcknowledged();
        for (auto& [number, packet] : m_unacknowledgedPackets)
            candidate->send(packet);
    }
    if (static_cast<int>(m_activeProxies.size()) > m_maxActiveProxies && worstActive) {
        worstActive->sendSessionEnd(m_id);
        dropActive(worstActive->getIdentity());
    }
}

void Session::send(std::vector<uint8_t> frame)
{
    if (frame.empty() || frame.size() + relaypacket::kHeaderSize > 65535) {
        disconnect(asio::error::eof);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        const bool burst = now - m_lastSend < kBurstGap;
        m_lastSend = now;
        if (m_started && m_outgoing.empty() && !burst) {
            sendPacket(frame);
            return;
        }
        m_outgoing.push_back(std::move(frame));
        if (m_outgoingPosted)
            return;
        m_outgoingPosted = true;
    }
    asio::post(m_manager.getService(), [self = shared_from_this()] { self->sendQueuedFrames(); });
}

void Session::sendQueuedFrames()
{
    std::lock_guard lock(m_mutex);
    for (const std::vector<uint8_t>& frame : m_outgoing)
        sendPacket(frame);
    m_outgoing.clear();
    m_outgoingPosted = false;
}

void Session::sendPacket(const std::vector<uint8_t>& frame)
{
    // Posted before the end, run after it: the relays have been told the session is over.
    if (m_terminated)
        return;
    uint32_t number = m_nextOutgoing++;
    auto packet = relaypacket::data(m_id, number, m_nextIncoming - 1, frame.data(), frame.size());
    dropAcknowledged();
    m_unacknowledgedPackets[number] = packet;
    for (auto& [identity, weakRelay] : m_activeProxies) {
        if (auto relay = weakRelay.lock())
            relay->send(packet);
    }
}

void Session::onProxyPacket(uint32_t number, uint32_t acknowledgement, const std::shared_ptr<std::vector<uint8_t>>& frame)
{
    if (m_terminated || number < m_nextIncoming)
        return;
    if (number - m_nextIncoming >= kReorderWindow) {
        disconnect(badRelayPacket());
        return;
    }

    if (acknowledgement > m_acknowledged.load(std::memory_order_relaxed))
        m_acknowledged.store(acknowledgement, std::memory_order_relaxed);
    m_lastReceive = std::chrono::steady_clock::now();

    // The usual case, the next frame due with none waiting: straight through.
    if (number == m_nextIncoming && m_receivedPackets.empty()) {
        ++m_nextIncoming;
        m_receiveCallback(frame);
        return;
    }
    if (!m_receivedPackets.emplace(number, frame).second)
        return;
    while (!m_receivedPackets.empty() && m_receivedPackets.begin()->first == m_nextIncoming) {
        auto due = m_receivedPackets.begin()->second;
        m_receivedPackets.erase(m_receivedPackets.begin());
        ++m_nextIncoming;
        m_receiveCallback(due);
        // The owner may have ended the session from inside its callback.
        if (m_terminated)
            return;
    }
}

void Session::disconnect(const error_code& error)
{
    if (m_terminated.exchange(true))
        return;
    asio::post(m_manager.getService(), [self = shared_from_this(), error] { self->end(error); });
}

void Session::end(const error_code& error)
{
    auto registered = m_manager.m_sessionRegistry.find(m_id);
    if (registered != m_manager.m_sessionRegistry.end() && registered->second.lock().get() == this)
        m_manager.m_sessionRegistry.erase(registered);
    m_checkTimer.cancel();
    m_endCallback(error);
    std::lock_guard lock(m_mutex);
    for (auto& [identity, weakRelay] : m_activeProxies) {
        if (auto relay = weakRelay.lock())
            relay->sendSessionEnd(m_id);
    }
    m_activeProxies.clear();
    m_receivedPackets.clear();
    m_unacknowledgedPackets.clear();
}
