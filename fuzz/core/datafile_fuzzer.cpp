// Every data file the client reads passes the enciphered layer, and anyone can replace the
// files. Any bytes must decipher to a plain text or fail with the layer's exception; what
// deciphers must be shorter than the file, come from whole cipher blocks, and survive being
// enciphered and read again.
//
// Input: byte 0 picks the extension (and with it the machine); the rest is the file.
#include "framework/stdext/exception.h"
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The markup, image and script files of the first machine, and the two kinds of the second.
constexpr std::array<const char*, 4> kNames { "/fuzz.ekx", "/fuzz.efx", "/fuzz.espx", "/fuzz.edpx" };

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static FuzzWorkspace workspace;
    const std::string name = kNames[data[0] % kNames.size()];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    workspace.writePlain(name, file);

    std::string plain;
    try {
        plain = g_resources.readDecodedFileContents(name);
    } catch (const stdext::exception&) {
        FuzzLog::forget();
        return 0;
    }
    // An empty file reads as empty; anything else is whole blocks with at least one of padding.
    check(file.empty() ? plain.empty() : file.size() % 16 == 0 && plain.size() < file.size());
    // The stream the node-tree and sound readers get holds the same bytes.
    FileStreamPtr stream = g_resources.openDecodedFile(name);
    std::string streamed(stream->size(), '\0');
    check(stream->read(streamed.data(), 1, stream->size()) == streamed.size() && streamed == plain);

    workspace.writeEncoded(name, plain);
    check(g_resources.readDecodedFileContents(name) == plain);
    FuzzLog::forget();
    return 0;
}
