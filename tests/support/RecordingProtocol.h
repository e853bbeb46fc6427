#pragma once

#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/Protocol.h"

#include <gtest/gtest.h>

#include <boost/system/error_code.hpp>

#include <string>
#include <vector>

namespace embr::test {

// A game protocol as far as the framing goes: it sends bodies of bytes and records the events as
// the game protocol would see them, reading the next frame on connect and after every frame as
// the game protocol does (in relay mode reading is the session's and recv does nothing).
// Header-only, so only the test programs that use it link the network area.
class RecordingProtocol : public Protocol {
public:
    std::vector<std::string> bodies;
    std::vector<boost::system::error_code> errors;
    int connects = 0;
    bool readOnConnect = true;

    void sendBody(const std::string& body)
    {
        OutputMessagePtr message = OutputMessage::create();
        for (char c : body)
            message->addU8(static_cast<uint8_t>(c));
        send(message);
    }

protected:
    void onConnect() override
    {
        ++connects;
        if (readOnConnect)
            recv();
    }
    void onRecv(const InputMessagePtr& message) override
    {
        EXPECT_EQ(message->getReadPos(), MAX_HEADER_SIZE) << "the payload always starts behind the largest header";
        std::string body;
        while (!message->eof())
            body += static_cast<char>(message->getU8());
        bodies.push_back(body);
        recv();
    }
    void onError(const boost::system::error_code& error) override
    {
        errors.push_back(error);
        disconnect();
    }
};

using RecordingProtocolPtr = stdext::shared_object_ptr<RecordingProtocol>;

} // namespace embr::test
