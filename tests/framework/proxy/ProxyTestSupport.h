#pragma once

#include "framework/proxy/ProxyManager.h"

#include "support/DispatcherScope.h"
#include "support/FakeRelay.h"

#include <gtest/gtest.h>

#include <boost/system/error_code.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace embr::test {

// The relay layer's clock, fifty times faster: relay checks every 50 ms, attempts and first
// pings given up after 250 ms, pings of ready relays after 150 ms, sessions choosing every 10 ms
// and ending after 600 ms of silence.
inline ProxyTimings fastTimings() { return ProxyTimings {}.scaled(0.02); }

// A game frame: its u16 size, then the body.
inline std::string frameOf(const std::string& body)
{
    return std::string { static_cast<char>(body.size() & 0xFF), static_cast<char>(body.size() >> 8) } + body;
}

inline uint32_t u32At(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16
        | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// What a session's owner is told, on the relay thread.
class SessionRecorder {
public:
    ProxyManager::ReceiveCallback receiver()
    {
        return [this](const std::shared_ptr<std::vector<uint8_t>>& frame) {
            std::lock_guard lock(m_mutex);
            m_frames.emplace_back(frame->begin(), frame->end());
        };
    }
    ProxyManager::EndCallback ender()
    {
        return [this](const boost::system::error_code& error) {
            std::lock_guard lock(m_mutex);
            m_ends.push_back(error);
        };
    }

    std::vector<std::string> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<boost::system::error_code> ends() const
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }
    bool ended() const { return !ends().empty(); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_frames;
    std::vector<boost::system::error_code> m_ends;
};

// A running relay layer of its own per test, on the fast clock.
class ProxyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager.setTimings(fastTimings());
        m_manager.init();
    }
    void TearDown() override { m_manager.terminate(); }

    // Connected, pinged and answered: the relay has turned ready and pings again.
    static bool becameReady(const FakeRelay& relay) { return relay.pings().size() >= 2; }

    void addAndWaitReady(FakeRelay& relay, int priority)
    {
        m_manager.addProxy(relay.kHost, relay.port(), priority);
        ASSERT_TRUE(waitUntil([&] { return becameReady(relay); })) << "relay with priority " << priority << " never became ready";
    }

    ProxyManager m_manager;
};

} // namespace embr::test
