#pragma once

#include "client/protocol/ProtocolWorldFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// The world fixture for the messages of the script windows: the log starts empty, the fake
// session's window entry points are taken as they were called, and a message cut short is read
// up to its read error with nothing raised.
class ProtocolWindowsFixture : public ProtocolWorldFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolWorldFixture::SetUp());
        m_log.clear();
    }

    static std::vector<std::string> takeCalls() { return std::exchange(FakeServerSession::windows().calls, {}); }

    // Parses the message alone: it must end in the read error, raising nothing and handing the
    // session nothing beyond the given number of calls made before the bytes ran out.
    void expectReadErrorOnly(const ServerMessageBuilder& message, size_t callsBefore = 0)
    {
        m_log.clear();
        parse(message);
        EXPECT_TRUE(m_log.contains("InputMessage eof reached")) << m_log.text();
        EXPECT_TRUE(takeEvents().empty());
        EXPECT_EQ(takeCalls().size(), callsBefore);
    }
};

} // namespace embr::test
