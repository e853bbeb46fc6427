#pragma once

#include "framework/net/Connection.h"

#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolGame.h"

#include "support/FakeGameServer.h"
#include "support/FakeServerSession.h"

#include <gtest/gtest.h>

namespace embr::test {

// A protocol fixture whose tests log in on the fake game server: the RSA key made once per
// program and loaded into g_crypt, the session at protocol version 1098, and the test's protocol
// (m_session) disconnected at the end with its connection's last completions run.
template <class Fixture> class ServerSessionFixture : public Fixture {
protected:
    static const RsaKeyPair& key()
    {
        static const RsaKeyPair pair = makeRsaKeyPair(1024);
        return pair;
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
        ASSERT_NO_THROW(loadIntoCrypt(key()));
        g_gameConfig.setProtocolVersion(1098);
    }

    void TearDown() override
    {
        if (m_session)
            m_session->disconnect();
        m_session = nullptr;
        for (int i = 0; i < 20; ++i)
            Connection::poll();
        Fixture::TearDown();
    }

    ProtocolGamePtr m_session;
};

} // namespace embr::test
