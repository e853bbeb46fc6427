#pragma once

#include "framework/net/declarations.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What Protocol needs of the relay proxy layer: game connections carried as sessions over
// relay servers instead of a direct socket. Protocol reaches g_proxy through it; tests install
// a link of their own with Protocol::setRelayLink.
//
// Threads: createSession, removeSession, send, getRelayCount and isRunning are called on the
// main thread. The two session callbacks are called on the relay layer's own thread; what they
// are given is theirs to keep (Protocol posts it on to the main thread).
class RelayLink {
public:
    // One game frame, its own 2-byte size field included.
    using PacketCallback = std::function<void(const std::shared_ptr<std::vector<uint8_t>>& packet)>;
    // The session is over, with the reason; called at most once per session.
    using EndCallback = std::function<void(const boost::system::error_code& error)>;

    virtual ~RelayLink() = default;

    // Opens a session to the game server port; the id is never 0.
    virtual uint32_t createSession(uint16_t port, PacketCallback onPacket, EndCallback onEnd) = 0;
    virtual void removeSession(uint32_t sessionId) = 0;
    // A whole frame as it would go on a direct socket.
    virtual void send(uint32_t sessionId, std::vector<uint8_t> frame) = 0;
    virtual size_t getRelayCount() = 0;
    virtual bool isRunning() = 0;
};
