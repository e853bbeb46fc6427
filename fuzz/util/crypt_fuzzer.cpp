// g_crypt's decoders take text from settings files and servers: base64, base64 of a raw deflate
// stream, the protected strings sealed with the machine key and the stored machine identifier.
// Any text must decode to something or to the empty text with a logged error, never crash, and
// each decoder must undo its encoder exactly.
//
// Input: byte 0 picks the service; the rest is the text.
#include "framework/util/Crypt.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// A raw deflate stream (no zlib header) of the bytes: what inflateString takes, base64 aside.
std::string rawDeflate(const std::string& bytes)
{
    z_stream zs {};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void base64(const std::string& text)
{
    const std::string decoded = g_crypt.base64Decode(text);
    check(text.size() % 4 == 0 || decoded.empty());
    check(decoded.size() <= text.size() / 4 * 3);
    check(g_crypt.base64Decode(g_crypt.base64Encode(decoded)) == decoded);
    check(g_crypt.base64Decode(g_crypt.base64Encode(text)) == text);
}

void inflate(const std::string& bytes)
{
    // The bytes as a stream of their own, and as the plain text of a stream.
    const std::string inflated = g_crypt.inflateString(g_crypt.base64Encode(bytes));
    check(inflated.size() <= Crypt::kMaxInflatedSize);
    check(g_crypt.inflateString(g_crypt.base64Encode(rawDeflate(bytes))) == bytes);
    // And the text given as it comes, base64 or not.
    check(g_crypt.inflateString(bytes).size() <= Crypt::kMaxInflatedSize);
}

void protectedString(const std::string& text)
{
    for (bool useMachineUUID : { false, true }) {
        const std::string plain = g_crypt.decrypt(text, useMachineUUID);
        if (!plain.empty())
            check(g_crypt.decrypt(g_crypt.encrypt(plain, useMachineUUID), useMachineUUID) == plain);
        check(g_crypt.decrypt(g_crypt.encrypt(text, useMachineUUID), useMachineUUID) == text);
    }
}

void machineIdentifier(const std::string& text)
{
    const std::string before = g_crypt.getMachineUUID();
    if (!g_crypt.setMachineUUID(text)) {
        check(g_crypt.getMachineUUID() == before);
        return;
    }
    // What was restored is given back the same, and restores the same again.
    const std::string restored = g_crypt.getMachineUUID();
    check(g_crypt.setMachineUUID(restored));
    check(g_crypt.getMachineUUID() == restored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The machine key names the user's folder through the virtual file system.
    static FuzzWorkspace workspace;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0:
        base64(text);
        break;
    case 1:
        inflate(text);
        break;
    case 2:
        protectedString(text);
        break;
    default:
        machineIdentifier(text);
        break;
    }
    FuzzLog::forget();
    return 0;
}
