// Per-frame cost of the framing: Adler-32 plus XTEA of a 100-byte frame and of a frame that
// fills the buffer, going out (inner length, padding, cipher, checksum, size) and coming in
// (checksum test, decipher); and typed field reads and writes over a 4 KB message.
#include "framework/stdext/math_util.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/Protocol.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

ProtocolPtr framingProtocol()
{
    ProtocolPtr protocol = Protocol::create();
    protocol->enableChecksum();
    protocol->enableXteaEncryption();
    protocol->setXteaKey(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
    return protocol;
}

// The largest body a frame with both layers can carry.
constexpr int kFullBody = 65526;

void BM_FrameOut(benchmark::State& state)
{
    ProtocolPtr protocol = framingProtocol();
    OutputMessagePtr message = OutputMessage::create();
    const int body = static_cast<int>(state.range(0));
    for (auto _ : state) {
        message->addPaddingBytes(body, 0x5A);
        // Without a connection, send frames the message in place and resets it.
        protocol->send(message);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * body);
}
BENCHMARK(BM_FrameOut)->Arg(100)->Arg(kFullBody);

void BM_FrameIn(benchmark::State& state)
{
    ProtocolPtr protocol = framingProtocol();
    const int body = static_cast<int>(state.range(0));
    OutputMessagePtr out = OutputMessage::create();
    out->addPaddingBytes(body, 0x5A);
    protocol->xteaEncrypt(*out);
    const std::string payload = out->getBuffer();

    InputMessagePtr in = InputMessage::create();
    for (auto _ : state) {
        in->setHeaderSize(0);
        in->fillBuffer(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()));
        uint32_t checksum = stdext::adler32(in->getReadBuffer(), static_cast<size_t>(in->getUnreadSize()));
        benchmark::DoNotOptimize(checksum);
        if (!protocol->xteaDecrypt(*in))
            state.SkipWithError("decipher failed");
    }
    state.SetBytesProcessed(state.iterations() * body);
}
BENCHMARK(BM_FrameIn)->Arg(100)->Arg(kFullBody);

// One round of mixed fields: 1 + 2 + 4 + 8 + (2 + 9) bytes.
constexpr int kRoundBytes = 26;
constexpr int kRounds = 4096 / kRoundBytes;

void BM_TypedWrites4K(benchmark::State& state)
{
    OutputMessagePtr message = OutputMessage::create();
    for (auto _ : state) {
        message->reset();
        for (int i = 0; i < kRounds; ++i) {
            message->addU8(static_cast<uint8_t>(i));
            message->addU16(static_cast<uint16_t>(i));
            message->addU32(static_cast<uint32_t>(i));
            message->addU64(static_cast<uint64_t>(i));
            message->addString("character");
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kRounds * kRoundBytes);
}
BENCHMARK(BM_TypedWrites4K);

void BM_TypedReads4K(benchmark::State& state)
{
    OutputMessagePtr out = OutputMessage::create();
    for (int i = 0; i < kRounds; ++i) {
        out->addU8(static_cast<uint8_t>(i));
        out->addU16(static_cast<uint16_t>(i));
        out->addU32(static_cast<uint32_t>(i));
        out->addU64(static_cast<uint64_t>(i));
        out->addString("character");
    }
    InputMessagePtr in = InputMessage::create();
    in->setBuffer(out->getBuffer());
    uint64_t sum = 0;
    for (auto _ : state) {
        in->setReadPos(MAX_HEADER_SIZE);
        for (int i = 0; i < kRounds; ++i) {
            sum += in->getU8();
            sum += in->getU16();
            sum += in->getU32();
            sum += in->getU64();
            sum += in->getString().size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kRounds * kRoundBytes);
}
BENCHMARK(BM_TypedReads4K);

} // namespace
