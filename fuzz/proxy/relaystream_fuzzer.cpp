// What a relay sends down its connection, through the relay's read chain (Proxy::readHeader,
// readBody, the packet parser) into the sessions it names (Session::onProxyPacket). The stream
// must end with the relay back to idle; every frame a session hands on must be one whole game
// frame with its own size field; a session that is ended is told once; nothing is read from
// outside a packet.
//
// Input: the stream of relay packets (u16 length, session id, number, third word, payload).
// Sessions 1 and 2 are open.
#include "framework/proxy/Proxy.h"
#include "framework/proxy/ProxyManager.h"
#include "framework/proxy/RelayPacket.h"
#include "framework/proxy/Session.h"

#include "ProxyTestHook.h"
#include "support/SocketFeed.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SessionRecord {
    std::shared_ptr<Session> session;
    size_t frames = 0;
    int ends = 0;
};

std::shared_ptr<Session> openSession(ProxyManager& manager, uint32_t id, SessionRecord& record)
{
    return std::make_shared<Session>(
        manager, id, 7172, 2,
        [&record](const std::shared_ptr<std::vector<uint8_t>>& frame) {
            if (!frame || frame->size() < 2 || frame->size() != 2 + size_t(relaypacket::readU16(frame->data())) || record.ends != 0)
                std::abort();
            ++record.frames;
        },
        [&record](const boost::system::error_code&) { ++record.ends; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Not started: the fuzzer runs the relay layer's service itself, on this thread.
    static ProxyManager manager;
    boost::asio::io_context& service = manager.getService();
    auto poll = [&service] {
        service.restart();
        return service.poll();
    };

    SocketFeed feed(std::string(reinterpret_cast<const char*>(data), size));
    std::array<SessionRecord, 2> records;
    for (uint32_t id = 1; id <= records.size(); ++id) {
        records[id - 1].session = openSession(manager, id, records[id - 1]);
        records[id - 1].session->start();
    }

    auto relay = std::make_shared<Proxy>(manager, 1, "127.0.0.1", 7000, 0, 0);
    boost::asio::ip::tcp::socket socket(service);
    socket.assign(boost::asio::ip::tcp::v4(), feed.takeReaderEnd());
    ProxyTestHook::startReading(*relay, std::move(socket));
    feed.run(
        poll, [&] { return relay->getState() == Proxy::Idle; }, "Proxy");

    for (SessionRecord& record : records)
        record.session->disconnect(boost::asio::error::eof);
    while (poll() > 0) { }
    for (SessionRecord& record : records) {
        if (record.ends != 1)
            std::abort();
    }
    relay->terminate();
    while (poll() > 0) { }
    return 0;
}
