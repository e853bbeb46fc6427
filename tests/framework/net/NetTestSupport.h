#pragma once

#include "framework/stdext/exception.h"
#include "framework/net/Connection.h"

#include "support/DispatcherScope.h"
#include "support/NetPoll.h"

#include <gtest/gtest.h>

#include <boost/system/error_code.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace embr::test {

// Short enough for the time-out tests to run quickly; long enough for loopback traffic.
inline void useShortTimeout() { Connection::setTimeout(std::chrono::milliseconds(300)); }

// Runs every completion left by a test's connections, so aborted handlers never reach the next
// test, and puts the time-out back.
inline void settleNetwork()
{
    Connection::setTimeout(Connection::kDefaultTimeout);
    for (int i = 0; i < 20; ++i)
        Connection::poll();
}

// Each test starts with a clean dispatcher and leaves a settled network service.
class NetFixture : public ::testing::Test {
protected:
    void TearDown() override { settleNetwork(); }

    DispatcherScope m_dispatcher;
};

// An error code as the tests compare it: its number and message.
struct ErrorSeen {
    int value = 0;
    std::string message;
    std::string category;
    int count = 0;

    void record(const boost::system::error_code& error)
    {
        value = error.value();
        message = error.message();
        category = error.category().name();
        ++count;
    }
};

// Fails the test unless the call throws a stdext::exception with exactly that text.
inline void expectThrowWith(const std::string& text, const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const stdext::exception& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

inline const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

} // namespace embr::test
