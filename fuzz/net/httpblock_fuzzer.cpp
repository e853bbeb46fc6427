// What a peer sends to a script's raw TCP text protocol, read block by block up to each empty
// line ("\r\n\r\n", Connection::readUntil). The blocks handed to the script must be exactly the
// input cut after each delimiter, and the stream must end with the end of the input, or with
// "message too long" where the next delimiter lies beyond the input buffer: no crash, no byte
// lost, repeated or read from outside the input.
#include "framework/net/Connection.h"
#include "framework/net/ProtocolHttp.h"

#include "ConnectionTestHook.h"
#include "ProtocolHttpTestHook.h"
#include "support/FuzzLog.h"
#include "support/SocketFeed.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern boost::asio::io_context g_ioService;

namespace {

const std::string kDelimiter = "\r\n\r\n";

class BlockReader : public ProtocolHttp {
public:
    std::vector<std::string> blocks;
    bool ended = false;
    boost::system::error_code error;

protected:
    void onConnect() override { }
    void onRecv(const std::string& block) override
    {
        if (ended)
            std::abort();
        blocks.push_back(block);
        recv();
    }
    void onError(const boost::system::error_code& e) override
    {
        ended = true;
        error = e;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzLog::silence();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string stream(reinterpret_cast<const char*>(data), size);
    SocketFeed feed(stream);
    stdext::shared_object_ptr<BlockReader> reader(new BlockReader);
    ProtocolHttpTestHook::attach(*reader, ConnectionTestHook::adopt(feed.takeReaderEnd()));
    reader->recv();
    feed.run(
        [] {
            g_ioService.restart();
            return g_ioService.poll();
        },
        [&] { return reader->ended; }, "ProtocolHttp");

    // The blocks the input holds, each up to and including its delimiter, as long as one fits
    // the input buffer.
    std::vector<std::string> expected;
    size_t at = 0;
    bool tooLong = false;
    for (;;) {
        const size_t found = stream.find(kDelimiter, at);
        const size_t end = found == std::string::npos ? stream.size() : found + kDelimiter.size();
        if (end - at > Connection::kMaxInputSize || (found == std::string::npos && end - at == Connection::kMaxInputSize)) {
            tooLong = true;
            break;
        }
        if (found == std::string::npos)
            break;
        expected.push_back(stream.substr(at, end - at));
        at = end;
    }
    if (reader->blocks != expected)
        std::abort();
    const boost::system::error_code ending
        = tooLong ? boost::system::error_code(boost::asio::error::message_size) : boost::system::error_code(boost::asio::error::eof);
    if (reader->error != ending)
        std::abort();

    reader->disconnect();
    g_ioService.restart();
    g_ioService.poll();
    FuzzLog::forget();
    return 0;
}
