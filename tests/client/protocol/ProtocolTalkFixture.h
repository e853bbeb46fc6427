#pragma once

#include "framework/core/EventDispatcher.h"

#include "client/protocol/ProtocolFixture.h"

#include <string>
#include <vector>

namespace embr::test {

// The protocol fixture with a closing message after the one under test and the fake session's
// record of talk, texts and the local player's entry points.
class ProtocolTalkFixture : public ProtocolFixture {
protected:
    // Parses the message followed by a rule-violation lock, whose callback shows that the message
    // was read to its end and the next one started where it should: whether both held. The
    // events before the lock's are kept in m_events.
    bool readWhole(const std::string& bytes)
    {
        const InputMessagePtr msg = parse(bytes + ServerMessageBuilder().opcode(Proto::ServerRuleViolationLock).bytes());
        m_events = takeEvents();
        const bool locked = !m_events.empty() && m_events.back() == "onRuleViolationLock";
        if (locked)
            m_events.pop_back();
        return locked && msg->getUnreadSize() == 0;
    }
    bool readWhole(const ServerMessageBuilder& builder) { return readWhole(builder.bytes()); }

    // The session's entry points called since the last call.
    static std::vector<std::string> takeCalls()
    {
        std::vector<std::string> taken;
        taken.swap(FakeServerSession::talk().calls);
        return taken;
    }

    // Runs what the dispatcher has due after moving the clock on.
    void advance(int64_t ms)
    {
        m_clock.advance(ms);
        g_dispatcher.poll();
    }

    std::vector<std::string> m_events;
};

} // namespace embr::test
