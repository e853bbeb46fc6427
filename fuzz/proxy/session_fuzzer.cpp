// The numbered frames relays deliver to a session (Session::onProxyPacket) come late, twice, out
// of order and from hostile relays. Whatever they are, the session must hand on each number
// once, strictly in order, the frame that came first under that number; end (once) when a
// number lies beyond its reorder window; and hand on nothing after its end, also when the owner
// ends it from inside its callback. Checked against a model of those rules.
//
// Input: a list of steps, each a kind byte and its fields:
//   kind % 4 == 0  packet near the next number due: u8 offset (number = next due + offset - 8),
//                  u8 acknowledgement, u8 length n, n payload bytes
//   kind % 4 == 1  packet with any number: u32 number, u32 acknowledgement
//   kind % 4 == 2  the owner sends a frame: u8 length n (0 ends the session), n bytes
//   kind % 4 == 3  the owner ends the session from its callback at the next frame it gets
#include "framework/proxy/Session.h"

#include "framework/proxy/ProxyManager.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using Frame = std::shared_ptr<std::vector<uint8_t>>;

class Reader {
public:
    Reader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool more() const { return m_at < m_size; }
    uint8_t u8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(u8()) << (8 * i);
        return value;
    }
    std::vector<uint8_t> bytes(size_t n)
    {
        std::vector<uint8_t> out;
        while (n-- > 0 && more())
            out.push_back(u8());
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The rules of the session's incoming side, written out plainly.
struct Model {
    uint32_t next = 1;
    bool ended = false;
    bool endAtNextFrame = false;
    std::map<uint32_t, Frame> waiting;
    std::vector<Frame> delivered;

    void packet(uint32_t number, const Frame& frame)
    {
        if (ended || number < next)
            return;
        if (number - next >= Session::kReorderWindow) {
            ended = true;
            return;
        }
        if (!waiting.emplace(number, frame).second)
            return;
        while (!waiting.empty() && waiting.begin()->first == next) {
            delivered.push_back(waiting.begin()->second);
            waiting.erase(waiting.begin());
            ++next;
            if (endAtNextFrame) {
                ended = true;
                return;
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Not started: the fuzzer runs the relay layer's service itself, on this thread.
    static ProxyManager manager;
    boost::asio::io_context& service = manager.getService();

    Model model;
    std::vector<Frame> delivered;
    int ends = 0;
    bool endAtNextFrame = false;
    std::shared_ptr<Session> session;
    session = std::make_shared<Session>(
        manager, 1, 7172, 2,
        [&](const Frame& frame) {
            delivered.push_back(frame);
            if (endAtNextFrame)
                session->disconnect(boost::asio::error::eof);
        },
        [&](const boost::system::error_code&) { ++ends; });
    session->start();

    Reader in(data, size);
    while (in.more()) {
        const uint8_t kind = in.u8();
        switch (kind % 4) {
        case 0: {
            const uint32_t number = model.next + in.u8() - 8;
            const uint32_t acknowledgement = in.u8();
            Frame frame = std::make_shared<std::vector<uint8_t>>(in.bytes(in.u8()));
            model.packet(number, frame);
            session->onProxyPacket(number, acknowledgement, frame);
            break;
        }
        case 1: {
            const uint32_t number = in.u32();
            const uint32_t acknowledgement = in.u32();
            Frame frame = std::make_shared<std::vector<uint8_t>>(1, uint8_t(number));
            model.packet(number, frame);
            session->onProxyPacket(number, acknowledgement, frame);
            break;
        }
        case 2: {
            std::vector<uint8_t> frame = in.bytes(in.u8());
            if (frame.empty())
                model.ended = true;
            session->send(std::move(frame));
            break;
        }
        default:
            endAtNextFrame = model.endAtNextFrame = true;
            break;
        }
        if (session->isTerminated() != model.ended)
            std::abort();
    }
    // The frames handed on are the very ones the model expects, in its order.
    if (delivered != model.delivered)
        std::abort();

    service.restart();
    while (service.poll() > 0) { }
    if (ends != (model.ended ? 1 : 0))
        std::abort();
    session->disconnect(boost::asio::error::eof);
    service.restart();
    while (service.poll() > 0) { }
    if (ends != 1)
        std::abort();
    return 0;
}
