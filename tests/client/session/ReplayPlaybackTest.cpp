// Replay playback on the real session: the version of recordings the tests write, plain and as
// xz streams, up to the record that decides it; the login into a recording with its refusals
// and its player, which sends nothing and arms neither the ping nor the connection watch; the
// timeline at and past its end; and recorded messages handed back to the protocol's parser.
#include "framework/core/Clock.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/objects/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ReplayTimelineEvent.h"
#include "client/session/SessionFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"
#include "support/ReplayFileWriter.h"
#include "support/ServerMessageBuilder.h"
#include "support/TempDir.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;
using R = ReplayFileWriter;

// lzma_ret values as liblzma numbers them, which the error texts carry.
constexpr int kMemlimitError = 6, kFormatError = 7, kDataError = 9, kBufError = 10;
// The tests compare the whole exception text, so this must match the decoder's wording exactly:
// lzmaText(7) is "LZMA decompression failed (code 7)".
std::string lzmaText(int code) { return "LZMA decompression failed (code " + std::to_string(code) + ")"; }

// Has to equal the decoder's output chunk. If that size changed and this did not, the split cases
// below would still pass but no longer cut records where their names say.
constexpr size_t kChunk = 65536;

// A metadata payload: the marker, the two bytes kept for the recorder, the JSON text.
std::string metadata(const std::string& json) { return std::string("\0\x7f\x01", 3) + json; }
// The version goes in unescaped, so a case that needs a quote inside it writes its JSON by hand.
std::string versionJson(const std::string& version) { return "{\"recorder\":\"ours\",\"version\":\"" + version + "\"}"; }

// Records that decide nothing (no bytes, or the marker and up to two bytes) until the
// recording is exactly `size` bytes long, so that the next record starts there.
R& fillTo(R& r, size_t size)
{
    // A record costs a 7-byte header (time 4, direction 1, length 2) plus its payload. `size` must
    // not be below r.size(), because the unsigned difference would wrap.
    size_t rest = size - r.size();
    // Stopping at 20 leaves 14 to 20 bytes for a long run, which two records of 7 to 10 bytes can
    // fill exactly. For 65531 bytes from empty the loop ends at 18, written as 9 and 9.
    while (rest > 20) {
        r.record(1, false, "");
        rest -= 7;
    }
    // Takes the record's full length, header included. Callers keep it within 7 to 10, so the
    // payload is at most three zero bytes: one more would make it a metadata record that decides
    // the version.
    const auto piece = [&](size_t bytes) { r.record(2, false, std::string(bytes - 7, '\0')); };
    if (rest >= 14) {
        piece(rest / 2);
        piece(rest - rest / 2);
    } else if (rest >= 7 && rest <= 10) {
        piece(rest);
    } else if (rest != 0) {
        // Gaps of 1 to 6 and of 11 to 13 bytes are out of reach: one skipped record is 7 to 10
        // bytes long and two are at least 14.
        throw std::logic_error("no run of skipped records is that long");
    }
    return r;
}

// A metadata record of exactly `size` bytes (header included) naming the version.
std::string metadataOfSize(const std::string& version, size_t size)
{
    // Blanks after the closing brace are legal JSON, so they can pad the record without changing
    // its version. For "split" the JSON is 37 characters, so a 200-byte record gets 200 - 7 - 3 -
    // 37 = 153 blanks, and a size below 47 is not possible.
    const std::string json = versionJson(version);
    return R().record(3, false, metadata(json + std::string(size - 7 - 3 - json.size(), ' '))).bytes();
}

// Turns a timeline packet into the string form that the builders produce and message() takes,
// keeping zero bytes because the length comes from the iterators.
std::string intoInput(const std::vector<uint8_t>& packet) { return std::string(packet.begin(), packet.end()); }

// Each helper writes its bytes to a real file first, since the session takes a path and picks
// plain or xz reading by the file's name.
class ReplayPlaybackTest : public SessionFixture {
protected:
    void TearDown() override
    {
        // g_game outlives the test, so a lowered limit would otherwise make later tests fail to
        // decode their xz files.
        g_game.setReplayDecoderMemoryLimit(Game::kReplayDecoderMemoryLimit);
        SessionFixture::TearDown();
    }

    std::string versionOf(const std::string& name, const std::string& bytes)
    {
        m_dir.write(name, bytes);
        return g_game.getReplayVersion(m_dir.file(name));
    }
    // For recordings that must make the version lookup throw. A recording that merely names no
    // version returns "none" instead and belongs with versionOf.
    std::string versionError(const std::string& name, const std::string& bytes)
    {
        m_dir.write(name, bytes);
        return thrown([&] { g_game.getReplayVersion(m_dir.file(name)); });
    }

    std::string recordingFile(const std::string& name, const std::string& bytes)
    {
        m_dir.write(name, bytes);
        return m_dir.file(name);
    }

    // A recorded payload has no network header in front of it, so the header size is set to zero
    // before the bytes go in and parsing starts at the opcode.
    static InputMessagePtr message(const std::string& bytes)
    {
        const InputMessagePtr msg = InputMessage::create();
        msg->setHeaderSize(0);
        msg->fillBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        return msg;
    }

    TempDir m_dir;
};

// `bytes` is the uncompressed recording; the xz test compresses it itself. `version` is the
// returned string, so "none" and "JSON error" are ordinary results here and not exceptions.
struct VersionCase {
    const char* name;
    std::string bytes;
    std::string version;
};

// What a recording's records give as its version, whether they are read plain or through xz.
std::vector<VersionCase> versionCases()
{
    // A payload decides once it is not empty and either starts with a non-zero byte, which gives
    // "none", or starts with zero and has at least four bytes, which makes it metadata. So
    // metadata("5"), four bytes long, decides, while the three bytes 00 05 06 are skipped. The
    // direction byte plays no part. The largest payload is 65535 bytes, the most a 16-bit length
    // can state. Strings holding a zero byte need their length given, or the literal would end
    // there.
    return {
        { "no records", "", "none" },
        { "the metadata first", R().record(0, false, metadata(versionJson("1.2.3"))).bytes(), "1.2.3" },
        { "empty records and short marked ones before the metadata",
            R().record(0, false, "")
                .record(1, true, std::string(1, '\0'))
                .record(2, false, std::string("\0\x05", 2))
                .record(3, false, std::string("\0\x05\x06", 3))
                .record(4, false, "")
                .record(5, false, metadata(versionJson("10.98")))
                .bytes(),
            "10.98" },
        { "a server message first", R().record(0, false, "\x64\x01\x02").record(1, false, metadata(versionJson("1"))).bytes(), "none" },
        { "a client message first", R().record(0, true, "\x0a").record(1, false, metadata(versionJson("1"))).bytes(), "none" },
        { "the metadata under another direction byte", R().record(0, uint8_t(7), metadata(versionJson("7.7"))).bytes(), "7.7" },
        { "four bytes whose text is a number", R().record(0, false, metadata("5")).bytes(), "none" },
        { "four bytes whose text is no JSON", R().record(0, false, metadata("{")).bytes(), "JSON error" },
        { "the version as a number", R().record(0, false, metadata("{\"version\":1098}")).bytes(), "none" },
        { "no version key", R().record(0, false, metadata("{\"recorder\":\"ours\"}")).bytes(), "none" },
        { "an array holding the version", R().record(0, false, metadata("[{\"version\":\"1\"}]")).bytes(), "none" },
        { "broken JSON", R().record(0, false, metadata("{\"version\":\"1\"")).bytes(), "JSON error" },
        { "text after the object", R().record(0, false, metadata(versionJson("1") + " trailing")).bytes(), "JSON error" },
        { "an empty version", R().record(0, false, metadata(versionJson(""))).bytes(), "" },
        { "a version with an escape and UTF-8", R().record(0, false, metadata("{\"version\":\"a\\\"b \xc3\xa9\"}")).bytes(),
            "a\"b \xc3\xa9" },
        { "the largest record",
            R().record(0, false, metadata(versionJson("big") + std::string(65535 - 3 - versionJson("big").size(), ' '))).bytes(), "big" },
        { "arrays nested as deep as a record holds",
            R().record(0, false, metadata(std::string(32000, '[') + std::string(32000, ']'))).bytes(), "none" },
        { "arrays left open", R().record(0, false, metadata(std::string(65000, '['))).bytes(), "JSON error" },
        { "only empty records and a header cut short", R().record(0, false, "").record(1, false, "").raw("\x01\x02\x03").bytes(), "none" },
        // The read stops at the deciding record: what follows it is never looked at.
        { "a record cut short after the metadata", R().record(0, false, metadata(versionJson("2"))).header(1, 0, 50).raw("ab").bytes(),
            "2" },
        { "a record cut short after a server message", R().record(0, false, "\x64").header(1, 0, 50).raw("ab").bytes(), "none" },
    };
}

} // namespace

// An incomplete header at the end of the file counts as the end of the recording and gives "none";
// an incomplete payload is an error, which a test below covers.
TEST_F(ReplayPlaybackTest, APlainRecordingsVersionComesFromItsFirstRecordThatDecides)
{
    for (const VersionCase& c : versionCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(versionOf("session.cam", c.bytes), c.version);
    }
}

// Running the same table through the decoder keeps both readers in agreement. The preset changes
// how the stream is packed and what memory it asks for, but must not change the answer.
TEST_F(ReplayPlaybackTest, AnXzRecordingsVersionComesFromTheSameRecord)
{
    for (const VersionCase& c : versionCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(versionOf("session.lzma", R::xz(c.bytes)), c.version);
        EXPECT_EQ(versionOf("session.lzma", R::xz(c.bytes, 9)), c.version) << "at the highest preset";
    }
}

// The suffix alone picks the reader; the content is not probed. Plain bytes under the other names
// give their version only if no decoder touches them, and plain bytes under ".lzma" fail with code
// 7. The bare name ".lzma" counts as having the suffix.
TEST_F(ReplayPlaybackTest, OnlyANameEndingInTheLowerCaseSuffixIsDecoded)
{
    const std::string plain = R().record(0, false, metadata(versionJson("3"))).bytes();
    EXPECT_EQ(versionOf("session.lzma", R::xz(plain)), "3");
    EXPECT_EQ(versionOf(".lzma", R::xz(plain)), "3");
    EXPECT_EQ(versionOf("session.LZMA", plain), "3");
    EXPECT_EQ(versionOf("session.lzma.cam", plain), "3");
    EXPECT_EQ(versionOf("session.xz", plain), "3");
    EXPECT_EQ(versionError("plain.lzma", plain), lzmaText(kFormatError));
}

TEST_F(ReplayPlaybackTest, APlainPayloadCutShortNamesTheFile)
{
    // Each header promises more payload than the file holds: 1 byte against 0, 20 against 19, and
    // 9 against 1. The lookup has to reach the cut record for this to fail, so what stands before
    // it must decide nothing.
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        { "a header alone", R().header(0, 0, 1).bytes() },
        { "the metadata one byte short", R().header(0, 0, 20).raw(metadata(versionJson("1")).substr(0, 19)).bytes() },
        { "a cut record after skipped ones",
            R().record(0, false, "").record(1, false, std::string(2, '\0')).header(2, 0, 9).raw("x").bytes() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(versionError("cut.cam", c.bytes), "Invalid CAM file structure for file: " + m_dir.file("cut.cam"));
    }
}

// Opening comes before the choice of reader shows, so both names give the same message and the xz
// one carries no decoder code.
TEST_F(ReplayPlaybackTest, AFileThatCannotBeOpenedIsNamed)
{
    for (const char* name : { "missing.cam", "missing.lzma" }) {
        SCOPED_TRACE(name);
        const std::string path = m_dir.file(name);
        EXPECT_EQ(thrown([&] { g_game.getReplayVersion(path); }), "Failed to open CAM file: " + path);
    }
}

TEST_F(ReplayPlaybackTest, RecordsSplitAcrossTheDecodersOutputChunksAreJoined)
{
    // The decoder hands out 64 KiB at a time: the deciding record and the skipped ones before it
    // are cut at every kind of place.
    struct Case {
        const char* name;
        size_t metadataStart;
        size_t metadataSize;
    };
    // The start is counted back from a chunk end. With kChunk - 8, the 7 header bytes and the
    // marker fill the chunk and the rest comes in the next. With 2 * kChunk - 3 and 65542 bytes,
    // the largest record, the metadata runs from 131069 to 196611 and so crosses the ends at
    // 131072 and 196608.
    const std::vector<Case> cases = {
        { "the header split after two bytes", kChunk - 2, 200 },
        { "the header split before its length", kChunk - 5, 200 },
        { "the marker last in a chunk", kChunk - 8, 200 },
        { "the JSON split", kChunk - 30, 200 },
        { "the metadata across two chunk ends", 2 * kChunk - 3, 65542 },
        { "the metadata ending a chunk", 2 * kChunk - 300, 300 },
        { "the metadata starting a chunk", 3 * kChunk, 500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R r;
        fillTo(r, c.metadataStart).raw(metadataOfSize("split", c.metadataSize));
        // Guards the setup: were the filler off by a byte, the version would still be found but
        // the cut would fall somewhere else than the case claims. The plain read of the same bytes
        // then shows that the layout itself is sound.
        ASSERT_EQ(r.size(), c.metadataStart + c.metadataSize);
        EXPECT_EQ(versionOf("session.lzma", R::xz(r.bytes())), "split");
        EXPECT_EQ(versionOf("session.cam", r.bytes()), "split");
    }

    // Every split of the skipped records: they are 7 to 10 bytes long, in a run of 60 000.
    R mixed;
    // Payloads cycle through 0 to 3 bytes, so four records take 34 bytes and the run takes 510000,
    // crossing seven chunk ends. As 65536 is no multiple of 34, those ends fall at different
    // offsets in the cycle: 18, 2, 20, 4, 22, 6 and 24. The alternating direction must not matter.
    for (int i = 0; i < 60000; ++i)
        mixed.record(static_cast<uint32_t>(i), i % 2 == 0, std::string(static_cast<size_t>(i % 4), '\0'));
    mixed.record(9, false, metadata(versionJson("mixed")));
    EXPECT_EQ(versionOf("session.lzma", R::xz(mixed.bytes())), "mixed");
}

TEST_F(ReplayPlaybackTest, ConcatenatedStreamsAreOneRecording)
{
    // Offsets into `meta` count from its 7-byte header: substr(0, 12) ends two characters into the
    // JSON, and cutting at 2 and 5 leaves the length field to the third stream.
    const std::string meta = R().record(5, false, metadata(versionJson("4.0"))).bytes();
    const std::string before = R().record(0, false, "").record(1, false, std::string(3, '\0')).bytes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string version;
    };
    // Stream ends carry no meaning for the records, so a record may continue in the next stream.
    // Padding has to be a multiple of four zero bytes, as the xz format demands. Metadata cut
    // short by the end of the decoded data gives "none", whereas the same cut in a plain file
    // throws.
    const std::vector<Case> cases = {
        { "skipped records, then the metadata", R::xzStreams({ before, meta }), "4.0" },
        { "an empty stream first", R::xzStreams({ "", before + meta }), "4.0" },
        { "the metadata split between streams", R::xzStreams({ before + meta.substr(0, 12), meta.substr(12) }), "4.0" },
        { "a header split between three streams", R::xzStreams({ meta.substr(0, 2), meta.substr(2, 3), meta.substr(5) }), "4.0" },
        { "stream padding between them", R::xz(before) + std::string(4, '\0') + R::xz(meta), "4.0" },
        { "a server message in the second", R::xzStreams({ before, R().record(2, false, "\x64").bytes() + meta }), "none" },
        { "the metadata cut short by the last stream's end", R::xzStreams({ before, meta.substr(0, meta.size() - 1) }), "none" },
        { "nothing deciding in any", R::xzStreams({ before, before }), "none" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(versionOf("session.lzma", c.bytes), c.version);
    }
}

TEST_F(ReplayPlaybackTest, AStreamThatCannotBeDecodedFailsWithTheDecodersCode)
{
    const std::string meta = R().record(5, false, metadata(versionJson("5"))).bytes();
    const std::string xz = R::xz(R().record(0, false, "").bytes() + meta);
    // A corrupt byte inside the compressed data of a stream long enough that the metadata comes
    // after it.
    std::string corrupt = R::xz(fillTo(R().record(0, false, ""), 20000).raw(meta).bytes(), 0);
    // XOR with a non-zero mask is sure to change the byte, whatever it held. The middle is used
    // because damage to the magic bytes at the front would be reported as a format error instead.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // Input that simply ends, whether empty or after the 12-byte stream header, gives code 10.
    // Bytes that are no xz give code 7 at the start of the file but code 9 after a complete
    // stream. That junk is reached only because the stream before it holds no deciding record.
    const std::vector<Case> cases = {
        { "an empty file", "", lzmaText(kBufError) },
        { "bytes that are no xz", "not an xz stream at all", lzmaText(kFormatError) },
        { "a stream cut after its header", xz.substr(0, 12), lzmaText(kBufError) },
        { "garbage after a stream without metadata", R::xz(R().record(0, false, "").bytes()) + "junk that starts no stream",
            lzmaText(kDataError) },
        { "a corrupt byte before the metadata", corrupt, lzmaText(kDataError) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(versionError("session.lzma", c.bytes), c.error);
    }

    // Once the deciding record is out, what follows in the file is not decoded.
    EXPECT_EQ(versionOf("session.lzma", xz + "junk that starts no stream"), "5");
    EXPECT_EQ(versionOf("session.lzma", R::withoutTail(xz, 5)), "5");
}

TEST_F(ReplayPlaybackTest, TheDecoderStaysWithinItsMemoryLimit)
{
    // Preset 9 asks the decoder for about 65 MiB of dictionary, preset 0 for about 256 KiB.
    const std::string plain = R().record(0, false, "").record(1, false, metadata(versionJson("6"))).bytes();
    // The decoder reserves the dictionary size stated in the stream, not what the data needs, so
    // even this tiny recording asks for the full amount at preset 9.
    const std::string large = R::xz(plain, 9);
    EXPECT_EQ(versionOf("large.lzma", large), "6") << "within the 256 MiB limit";

    // 16 MiB lies between the two needs, so the large stream is refused and the small one still
    // decodes. That ties the failure to the limit and not to the content, which is the same in
    // both.
    g_game.setReplayDecoderMemoryLimit(16u << 20);
    EXPECT_EQ(versionError("large.lzma", large), lzmaText(kMemlimitError));
    EXPECT_EQ(versionOf("small.lzma", R::xz(plain, 0)), "6");

    g_game.setReplayDecoderMemoryLimit(1u << 20);
    const std::string path = recordingFile("large.lzma", large);
    EXPECT_EQ(thrown([&] { g_game.loginReplayMode(path); }), lzmaText(kMemlimitError)) << "the login reads under the same limit";
    // The failure must come before a protocol is installed, or the session would look busy to the
    // next login.
    EXPECT_FALSE(g_game.getProtocolGame());
}

namespace {

// A recording as the replay module meets it: the client's first message, the server's login
// error (which no preload runs) and the world light, in file order.
R playbackRecording()
{
    // record() returns a reference to the temporary writer, so std::move is needed to move it into
    // the result instead of copying it. Tests address the records by index: 0 the metadata, 1 the
    // client's message, 2 the login error, 3 the world light, at times 0, 10, 20 and 30.
    return std::move(R().record(0, false, metadata(versionJson("8.60")))
                         .record(10, true, std::string("\x0f", 1))
                         .record(20, false, B().opcode(20).string("played back").bytes())
                         .record(30, false, B().opcode(130).u8(9).u8(215).bytes()));
}

class ReplayLoginTest : public ReplayPlaybackTest {
protected:
    // Making an RSA pair is slow, so the function-local static builds it on first use and then
    // shares it for the rest of the run.
    static const RsaKeyPair& key()
    {
        static const RsaKeyPair pair = makeRsaKeyPair(1024);
        return pair;
    }
};

} // namespace

// Walks one session through its busy states in turn: online, logging in to a world, and playing a
// replay. Each state is undone before the next, so that a refusal has a single cause.
TEST_F(ReplayLoginTest, TheLoginIsRefusedWithoutAVersionWhileOnlineAndWhileLogging)
{
    const std::string path = recordingFile("session.cam", playbackRecording().bytes());

    g_game.setProtocolVersion(0);
    EXPECT_EQ(thrown([&] { g_game.loginReplayMode(path); }), "Must set a valid game protocol version before loading a replay file.");
    EXPECT_FALSE(g_game.getProtocolGame());
    EXPECT_FALSE(g_game.getLocalPlayer());
    g_game.setProtocolVersion(kProtocolVersion);

    g_game.setOnline(true);
    // The dead flag is the probe: a login that goes through clears it, so finding it still set
    // proves that the refusal came before the reset.
    g_game.setDead(true);
    EXPECT_EQ(thrown([&] { g_game.loginReplayMode(path); }), "Unable to open replay while already online or logging.");
    EXPECT_TRUE(g_game.isDead()) << "a refused login resets nothing";
    g_game.setOnline(false);
    g_game.setDead(false);

    // The client must encrypt its login with the public half of the key the fake server holds,
    // otherwise gameLogin() would not yield the login.
    ASSERT_NO_THROW(loadIntoCrypt(key()));
    FakeGameServer server(key(), GameLoginLayout {});
    g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, server.port(), "Knight Ann", "", "");
    // The server has the login but has not answered, so the session is logging in without being
    // online, which is the state the next refusal needs.
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); })) << "no login reached the server";
    const ProtocolGamePtr live = g_game.getProtocolGame();
    EXPECT_FALSE(g_game.isReplay()) << "a world's protocol plays nothing back";
    EXPECT_EQ(thrown([&] { g_game.loginReplayMode(path); }), "Unable to open replay while already online or logging.");
    EXPECT_EQ(g_game.getProtocolGame(), live);
    EXPECT_EQ(g_game.getCharacterName(), "Knight Ann");
    // Frees the session; without it the replay login below would be refused as well.
    g_game.cancelLogin();

    // Refused after a replay has started, too.
    ASSERT_NO_THROW(g_game.loginReplayMode(path));
    const ProtocolGamePtr replay = g_game.getProtocolGame();
    EXPECT_EQ(thrown([&] { g_game.loginReplayMode(path); }), "Unable to open replay while already online or logging.");
    EXPECT_EQ(g_game.getProtocolGame(), replay);
}

TEST_F(ReplayLoginTest, AReplaysPlayerStandsAtTheOriginAndTheGameStartsWithoutTheSessionsStart)
{
    const std::string path = recordingFile("session.lzma", R::xz(playbackRecording().bytes()));
    // Set beforehand so that its clearing after the login shows the session reset. The start time
    // is kept for the same kind of comparison, but has to stay as it is.
    g_game.setDead(true);
    const int64_t startTime = g_game.getGameStartTime();

    ASSERT_NO_THROW(g_game.loginReplayMode(path));
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->getName(), "REPLAY");
    EXPECT_EQ(player->getPosition(), Position(0, 0, 0));
    EXPECT_EQ(g_game.getCharacterName(), "REPLAY");
    EXPECT_EQ(g_game.getWorldName(), "REPLAY");
    EXPECT_FALSE(g_game.isDead()) << "the session was reset";

    const ProtocolGamePtr protocol = g_game.getProtocolGame();
    ASSERT_TRUE(protocol);
    EXPECT_TRUE(g_game.isReplay());
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_FALSE(g_game.isLogging());
    EXPECT_EQ(protocol->getLocalPlayer(), player);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onGameStart" }));

    // Nothing can go out (there is no connection), and the session's start, which sends the
    // modes and arms the ping and the connection watch, did not run.
    EXPECT_FALSE(protocol->getConnection());
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_EQ(g_game.getGameStartTime(), startTime);
    g_game.enableFeature(static_cast<Kzn::GameFeature>(24));
    // The clock is moved a second at a time and the dispatcher polled after each step, so a
    // repeating timer would fire several times, not once. A ping or connection watch that had been
    // armed would show up as an event, a ping value or an error line.
    for (int second = 0; second < 10; ++second) {
        m_clock.advance(1000);
        g_dispatcher.poll();
    }
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(g_game.getPing(), -1);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();

    // A replay ends as a game does.
    g_game.processDisconnect();
    EXPECT_FALSE(g_game.isReplay());
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_EQ(takeEvents({ "onGameEnd" }), (std::vector<std::string> { "onGameEnd" }));
}

TEST_F(ReplayLoginTest, ARecordingThatCannotBeReadLeavesTheSessionOffline)
{
    const std::string missing = m_dir.file("missing.cam");
    // The server message in front would be enough for the version lookup to answer "none", but a
    // login reads the recording to its end and so trips over the cut second record.
    const std::string cut = recordingFile("cut.cam", R().record(0, false, "\x64").header(1, 0, 9).raw("ab").bytes());
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        { "a missing file", missing, "Failed to open CAM file: " + missing },
        { "a record cut short", cut, "Corrupted CAM file" },
        { "no xz stream", recordingFile("plain.lzma", playbackRecording().bytes()), lzmaText(kFormatError) },
    };
    // The cases share one session, so each also proves that the failure before it left the session
    // free: otherwise the error would be the refusal for being online or logging.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrown([&] { g_game.loginReplayMode(c.path); }), c.error);
        EXPECT_FALSE(g_game.getProtocolGame());
        EXPECT_FALSE(g_game.getLocalPlayer());
        EXPECT_FALSE(g_game.isReplay());
        EXPECT_FALSE(g_game.isOnline());
        EXPECT_EQ(g_game.getCharacterName(), "");
        EXPECT_EQ(g_game.getReplayTimelineSize(), 0u);
    }
    EXPECT_TRUE(takeEvents({ "onGameStart" }).empty());

    // The next login finds the session free.
    ASSERT_NO_THROW(g_game.loginReplayMode(recordingFile("good.cam", playbackRecording().bytes())));
    EXPECT_TRUE(g_game.isReplay());
}

TEST_F(ReplayLoginTest, TheTimelineIsTheRecordingInFileOrderAndEmptyPastItsEnd)
{
    EXPECT_EQ(g_game.getReplayTimelineSize(), 0u) << "without a protocol";
    // Without a protocol there is no timeline, and the getters answer with zero and a default
    // event instead of throwing.
    EXPECT_EQ(g_game.getReplayTimelineEvent(0), ReplayTimelineEvent {});

    const R recording = playbackRecording();
    ASSERT_NO_THROW(g_game.loginReplayMode(recordingFile("session.cam", recording.bytes())));
    // An ASSERT, because the checks below read events by index. The metadata record counts as an
    // event too, which makes four and not three.
    ASSERT_EQ(g_game.getReplayTimelineSize(), 4u);
    const ReplayTimelineEvent first = g_game.getReplayTimelineEvent(0);
    EXPECT_FALSE(first.outgoing);
    EXPECT_EQ(first.time, 0u);
    EXPECT_EQ(intoInput(first.packet), metadata(versionJson("8.60")));
    const ReplayTimelineEvent second = g_game.getReplayTimelineEvent(1);
    EXPECT_TRUE(second.outgoing);
    EXPECT_EQ(second.time, 10u);
    EXPECT_EQ(intoInput(second.packet), std::string("\x0f", 1));
    EXPECT_EQ(g_game.getReplayTimelineEvent(3).time, 30u);

    // 4 is the first index past the end. The largest uint32_t catches a bounds check that adds one
    // to the index, which would wrap to 0 and pass.
    for (const uint32_t past : { 4u, 5u, std::numeric_limits<uint32_t>::max() }) {
        SCOPED_TRACE(past);
        EXPECT_EQ(g_game.getReplayTimelineEvent(past), ReplayTimelineEvent {});
    }
}

TEST_F(ReplayLoginTest, ARecordedServerMessageIsHandedToTheParser)
{
    const std::string packet = B().opcode(20).string("played back").bytes();
    // Sent before the login on purpose: the same message raises onLoginError once a protocol
    // exists, so the silence here comes from the missing protocol and not from the bytes.
    g_game.readReplayServerPacket(message(packet));
    EXPECT_TRUE(takeEvents().empty()) << "nothing parses without a protocol";

    ASSERT_NO_THROW(g_game.loginReplayMode(recordingFile("session.cam", playbackRecording().bytes())));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onGameStart" })) << "the login error is not preloaded";
    const int64_t startTime = g_game.getGameStartTime();

    // Feeds the timeline's own packet back, as a player of the recording would, which also proves
    // that its bytes were kept ready to parse, opcode first.
    g_game.readReplayServerPacket(message(intoInput(g_game.getReplayTimelineEvent(2).packet)));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onLoginError played back" }));
    // A message above opcode 50 does not run the session's start a second time.
    g_game.readReplayServerPacket(message(intoInput(g_game.getReplayTimelineEvent(3).packet)));
    EXPECT_EQ(g_game.getGameStartTime(), startTime);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}
