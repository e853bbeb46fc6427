// embrpack: the data-directory tool.
//
//   embrpack pack <plain-dir> <data-dir>      every file of the plain tree, enciphered by its
//                                             extension as the client deciphers it
//   embrpack unpack <data-file> [<out-file>]  one file deciphered (to standard output without
//                                             an output file)
//   embrpack seal <type-1-key> <type-1-iv>    the sealed message for these hexadecimal values,
//                                             for the EMBR_DATA_SEALED_MSG setting
//
// The keys are those the build was configured with (cmake/EmbrKeys.cmake).
#include "framework/stdext/exception.h"
#include "framework/core/DataFileKeys.h"
#include "framework/core/DecodeMachine.h"
#include "framework/core/ResourceManager.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns 2, while the commands return 1 when their work fails, so a calling script can tell a
// wrong call from a failed one.
int usage()
{
    std::cerr << "usage: embrpack pack <plain-dir> <data-dir>\n"
                 "       embrpack unpack <data-file> [<out-file>]\n"
                 "       embrpack seal <type-1-key-hex> <type-1-iv-hex>\n";
    return 2;
}

// Replaces content with the bytes of the file. Binary mode keeps line endings unchanged on
// platforms that would translate them. An empty file counts as success and leaves content empty.
bool readFile(const fs::path& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Turns each pair of digits into one byte, the high half first, in either letter case. An odd
// length or a foreign character gives false, and bytes may then hold the part already converted.
// An empty string succeeds with no bytes, so callers have to check the size themselves.
bool fromHex(const std::string& hex, std::string& bytes)
{
    if (hex.size() % 2)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            // For "1f" the first pass leaves 1 and the second gives 1 * 16 + 15 = 31.
            value = value << 4 | digit;
        }
        bytes += static_cast<char>(value);
    }
    return true;
}

// Walks the plain tree and writes each regular file under the same relative name through
// g_resources, which main must have initialised with the keys installed. The first failure ends
// the run with 1, and files written before it stay in the data directory.
int pack(const fs::path& plainDir, const fs::path& dataDir)
{
    std::error_code ec;
    if (!fs::is_directory(plainDir, ec)) {
        std::cerr << "embrpack: " << plainDir.string() << " is not a directory\n";
        return 1;
    }
    // Resolves links and dot parts, so that the containment test below compares real locations and
    // not two spellings of one path.
    const fs::path source = fs::canonical(plainDir, ec);
    fs::create_directories(dataDir, ec);
    const fs::path target = fs::weakly_canonical(dataDir, ec);
    // The separator added to the source makes the prefix match whole path components: for
    // /a/plain, the target /a/plain/out is refused but /a/plain2 is accepted. A target inside the
    // source would let the walk below meet its own output.
    if (!ec && (target == source || target.string().rfind(source.string() + "/", 0) == 0)) {
        std::cerr << "embrpack: the data directory must lie outside the plain tree\n";
        return 1;
    }
    // A target that could not be resolved skips the test above, which needs a valid path, and is
    // reported here.
    if (ec || !g_resources.setWriteDir(target.string())) {
        std::cerr << "embrpack: cannot write to " << dataDir.string() << "\n";
        return 1;
    }

    size_t packed = 0;
    fs::recursive_directory_iterator it(source, ec);
    // The error_code forms do not throw on a listing error: they end the loop, and the check after
    // it tells that apart from a finished walk.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // With the source /data/plain, the entry /data/plain/ui/a.txt becomes /ui/a.txt.
        // generic_string gives forward slashes on every platform.
        const fs::path relative = it->path().lexically_relative(source);
        const std::string name = "/" + relative.generic_string();
        // This test has to come before the plain directory test, because is_directory follows
        // links. The iterator does not descend into linked directories by default, so making one
        // here would leave it empty. A link to a regular file is packed like a file.
        if (it->is_symlink(ec) && it->is_directory(ec)) {
            std::cerr << "embrpack: skipping " << it->path().string() << " (a link to a directory)\n";
            continue;
        }
        // The walk yields a directory before its contents, so the directory is made before any
        // file inside it is written.
        if (it->is_directory(ec)) {
            if (!g_resources.makeDir(name)) {
                std::cerr << "embrpack: cannot make directory " << name << "\n";
                return 1;
            }
            continue;
        }
        if (!it->is_regular_file(ec)) {
            std::cerr << "embrpack: skipping " << it->path().string() << " (not a regular file)\n";
            continue;
        }
        std::string content;
        if (!readFile(it->path(), content)) {
            std::cerr << "embrpack: cannot read " << it->path().string() << "\n";
            return 1;
        }
        if (!g_resources.writeEncodedFileContents(name, content)) {
            std::cerr << "embrpack: cannot write " << name << "\n";
            return 1;
        }
        ++packed;
    }
    if (ec) {
        std::cerr << "embrpack: cannot list " << plainDir.string() << ": " << ec.message() << "\n";
        return 1;
    }
    std::cout << "embrpack: " << packed << " files packed into " << dataDir.string() << "\n";
    return 0;
}

// Makes the file's folder a search path and reads the file back through g_resources by its bare
// name. A stdext::exception raised on the way passes through to main, which prints it and returns
// 1.
int unpack(const fs::path& dataFile, const char* outFile)
{
    std::error_code ec;
    // A bare file name has an empty parent path; made absolute, it has a folder that can be
    // searched.
    const fs::path file = fs::absolute(dataFile, ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        std::cerr << "embrpack: " << dataFile.string() << " is not a file\n";
        return 1;
    }
    if (!g_resources.addSearchPath(file.parent_path().string(), true)) {
        std::cerr << "embrpack: cannot read " << file.parent_path().string() << "\n";
        return 1;
    }
    // The machine is chosen from the file's own name, as when the client reads it.
    const std::string plain = g_resources.readDecodedFileContents("/" + file.filename().string());
    if (!outFile) {
        std::cout.write(plain.data(), static_cast<std::streamsize>(plain.size()));
        // Flushing before the stream is tested lets a failed write of buffered bytes show in the
        // exit code.
        std::cout.flush();
        return std::cout ? 0 : 1;
    }
    // Opened only after the content has been deciphered, so an exception before this point leaves
    // an existing output file as it was.
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    out.write(plain.data(), static_cast<std::streamsize>(plain.size()));
    // Closing writes out what is still buffered, so the single test below covers a failed open,
    // write and close.
    out.close();
    if (!out) {
        std::cerr << "embrpack: cannot write " << outFile << "\n";
        return 1;
    }
    return 0;
}

int seal(const std::string& keyHex, const std::string& ivHex)
{
    std::string key;
    std::string iv;
    // The sizes are tested as well as the digits, since fromHex accepts any even length. The 32
    // and 16 bytes correspond to 64 and 32 hexadecimal digits.
    if (!fromHex(keyHex, key) || key.size() != DecodeMachine::kKeySize || !fromHex(ivHex, iv) || iv.size() != DecodeMachine::kIvSize) {
        std::cerr << "embrpack: the type-1 key is 32 bytes and its vector 16 bytes, in hexadecimal\n";
        return 1;
    }
    const DecodeMachine sealer(DataFileKeys::key(), DataFileKeys::iv(), 0);
    // Key and vector are joined in that order without a separator, so whoever opens the message
    // must split it by the fixed sizes.
    const std::string message = sealer.encrypt(decodeHiddenString(key + iv, DataFileKeys::hiddenByte()));
    static const char digits[] = "0123456789abcdef";
    // The unsigned type keeps the shifted index within 0 to 15; a negative char would index
    // outside the table. The byte 0xa7 prints as "a7".
    for (unsigned char c : message)
        std::cout << digits[c >> 4] << digits[c & 15];
    std::cout << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try {
        // Handled before the resource manager starts, because sealing works from DataFileKeys and
        // DecodeMachine alone.
        if (command == "seal")
            return argc == 4 ? seal(argv[2], argv[3]) : usage();
        if (command != "pack" && command != "unpack")
            return usage();

        g_resources.init(argv[0]);
        // Has to run before pack or unpack, whose reads and writes go through g_resources and
        // depend on the installed keys.
        DataFileKeys::install();
        int rc = 1;
        if (command == "pack")
            rc = argc == 4 ? pack(argv[2], argv[3]) : usage();
        else
            rc = (argc == 3 || argc == 4) ? unpack(argv[2], argc == 4 ? argv[3] : nullptr) : usage();
        g_resources.terminate();
        return rc;
    } catch (const stdext::exception& e) {
        std::cerr << "embrpack: " << e.what() << "\n";
        return 1;
    }
}
