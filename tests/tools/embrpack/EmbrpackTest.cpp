/*
 * Runs the embrpack executable through the shell and checks its exit status and output for
 * packing, unpacking, sealing and wrong use. Tests that pack build a plain tree in a temporary
 * directory first. The first test then deciphers the result independently with the openssl
 * command, which must be installed, and reads it again through the global g_resources. Expected
 * keys come from DataFileKeys: one pair is used directly, the other is recovered from the sealed
 * message.
 */
#include "framework/core/DataFileKeys.h"
#include "framework/core/DecodeMachine.h"
#include "framework/core/ResourceManager.h"

#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace embr::test;
namespace fs = std::filesystem;

namespace {

struct Result {
    // Stays -1 when the pipe cannot be opened, and is set to -1 when the shell did not exit
    // normally, so it never looks like a real exit code.
    int status = -1;
    std::string output;
};

// Runs a command line (built from temporary paths only) and collects its standard output.
Result runCollecting(const std::string& command)
{
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> chunk {};
    size_t n = 0;
    // Reads to the end before pclose, so the child is not cut off while writing. Appending by
    // length keeps zero bytes in binary output.
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The quotes keep a tool path with spaces in one piece; args reaches the shell as it is, so
// callers can add redirections.
std::string tool(const std::string& args) { return std::string("'") + EMBRPACK + "' " + args; }

class EmbrpackTest : public ::testing::Test {
protected:
    std::string opensslDecipher(const std::string& file, const std::string& key, const std::string& iv)
    {
        Result r = runCollecting("openssl enc -d -aes-256-cbc -K " + toHex(key) + " -iv " + toHex(iv) + " -in '" + file + "'");
        EXPECT_EQ(r.status, 0) << "openssl could not decipher " << file;
        return r.output;
    }

    // Recovers the second pair by decrypting the sealed message with the first pair and undoing
    // the hidden-byte encoding. Bytes 0 to 31 are the key and 32 to 47 the IV, the sizes
    // AES-256-CBC needs.
    std::pair<std::string, std::string> typeOneKey()
    {
        std::string plain = DecodeMachine(DataFileKeys::key(), DataFileKeys::iv(), 0).decrypt(DataFileKeys::sealedMessage());
        plain = decodeHiddenString(plain, DataFileKeys::hiddenByte());
        return { plain.substr(0, 32), plain.substr(32, 16) };
    }

    TempDir m_dir;
};

TEST_F(EmbrpackTest, PacksATreeTheWayTheClientReadsIt)
{
    m_dir.write("plain/init.emx", "print('hello')\n");
    m_dir.write("plain/modules/game/game.egx", "Module\n  name: game\n");
    // The explicit length is needed because the first byte is zero and would end a C string at
    // once.
    m_dir.write("plain/things/1098/things.edpx", std::string("\x00\x01\xfe\xff", 4));
    // 5000 bytes are more than one 4096-byte chunk of runCollecting and no multiple of the 16-byte
    // AES block (312 blocks and 8 bytes), so both the read loop and the padding are exercised.
    m_dir.write("plain/sprites.espx", std::string(5000, '\xab'));
    m_dir.write("plain/empty.ekx", "");
    fs::create_directories(m_dir.file("plain/emptydir"));

    Result r = runCollecting(tool("pack '" + m_dir.file("plain") + "' '" + m_dir.file("data") + "'"));
    ASSERT_EQ(r.status, 0) << r.output;
    // The empty file counts towards the five; the empty directory does not, but must still be
    // created.
    EXPECT_NE(r.output.find("5 files packed"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_directory(m_dir.file("data/emptydir")));

    // The extension decides the pair: .emx and .egx open with the direct keys, .edpx and .espx
    // with the recovered ones.
    const auto [key1, iv1] = typeOneKey();
    EXPECT_EQ(opensslDecipher(m_dir.file("data/init.emx"), DataFileKeys::key(), DataFileKeys::iv()), "print('hello')\n");
    EXPECT_EQ(opensslDecipher(m_dir.file("data/modules/game/game.egx"), DataFileKeys::key(), DataFileKeys::iv()), "Module\n  name: game\n");
    EXPECT_EQ(opensslDecipher(m_dir.file("data/things/1098/things.edpx"), key1, iv1), std::string("\x00\x01\xfe\xff", 4));
    EXPECT_EQ(opensslDecipher(m_dir.file("data/sprites.espx"), key1, iv1), std::string(5000, '\xab'));

    // And through the client's own reader, mounted as its data directory.
    g_resources.init(nullptr);
    DataFileKeys::install();
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("data"), true));
    EXPECT_EQ(g_resources.readDecodedFileContents("/modules/game/game.egx"), "Module\n  name: game\n");
    EXPECT_EQ(g_resources.readDecodedFileContents("/sprites.espx"), std::string(5000, '\xab'));
    EXPECT_EQ(g_resources.readDecodedFileContents("/empty.ekx"), "");
    g_resources.terminate();
}

TEST_F(EmbrpackTest, UnpacksOneFile)
{
    m_dir.write("plain/config.ekx", "volume: 10\n");
    m_dir.write("plain/sprites.espx", "sprite bytes");
    ASSERT_EQ(runCollecting(tool("pack '" + m_dir.file("plain") + "' '" + m_dir.file("data") + "'")).status, 0);

    Result r = runCollecting(tool("unpack '" + m_dir.file("data/config.ekx") + "'"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "volume: 10\n");
    ASSERT_EQ(runCollecting(tool("unpack '" + m_dir.file("data/sprites.espx") + "' '" + m_dir.file("out.bin") + "'")).status, 0);
    EXPECT_EQ(m_dir.read("out.bin"), "sprite bytes");

    // A plain file is no data file.
    r = runCollecting(tool("unpack '" + m_dir.file("plain/config.ekx") + "' 2>&1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("unable to decrypt cipher text"), std::string::npos) << r.output;
    EXPECT_EQ(runCollecting(tool("unpack '" + m_dir.file("missing.ekx") + "' 2>/dev/null")).status, 1);
}

TEST_F(EmbrpackTest, SealsTheConfiguredMessage)
{
    const auto [key1, iv1] = typeOneKey();
    Result r = runCollecting(tool("seal " + toHex(key1) + " " + toHex(iv1)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, toHex(DataFileKeys::sealedMessage()) + "\n");
    EXPECT_EQ(runCollecting(tool("seal 00 11 2>/dev/null")).status, 1);
    // "zz" replaces the first two hex digits, so the IV keeps its length and only its digits are
    // wrong.
    EXPECT_EQ(runCollecting(tool("seal " + toHex(key1) + " zz" + toHex(iv1).substr(2) + " 2>/dev/null")).status, 1);
}

TEST_F(EmbrpackTest, RefusesWrongUse)
{
    // Status 2 is for a command line that cannot be understood, 1 for a proper command that fails.
    EXPECT_EQ(runCollecting(tool("2>/dev/null")).status, 2);
    EXPECT_EQ(runCollecting(tool("frobnicate 2>/dev/null")).status, 2);
    EXPECT_EQ(runCollecting(tool("pack only-one 2>/dev/null")).status, 2);
    EXPECT_EQ(runCollecting(tool("pack '" + m_dir.file("missing") + "' '" + m_dir.file("data") + "' 2>/dev/null")).status, 1);
    m_dir.write("plain/a.txt", "a");
    // The target lies inside the tree being packed, which the tool must refuse.
    EXPECT_EQ(runCollecting(tool("pack '" + m_dir.file("plain") + "' '" + m_dir.file("plain/data") + "' 2>/dev/null")).status, 1);
}

} // namespace
