// Recorded sessions read from files the tests write, plain and as xz streams, into the replay
// timeline; and a replay's start, which builds the world from the recorded map and movement
// messages and starts the game without the session's own start.
#include "client/objects/Monster.h"
#include "client/protocol/ProtocolFixture.h"

#include "support/ReplayFileWriter.h"
#include "support/TempDir.h"

#include <ostream>
#include <sstream>
#include <stdexcept>

using namespace embr::test;

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison of timelines
// prints direction, time, size and leading bytes instead of a raw dump of the struct.
void PrintTo(const ReplayTimelineEvent& event, std::ostream* out)
{
    *out << (event.outgoing ? "out " : "in ") << event.time << " [" << event.packet.size() << " bytes";
    // Stops at eight bytes so that a record of 65528 bytes does not flood the failure text. The
    // cast to int matters because a uint8_t would be streamed as a character.
    for (size_t i = 0; i < std::min<size_t>(event.packet.size(), 8); ++i)
        *out << ' ' << int(event.packet[i]);
    *out << "]";
}

namespace {

using B = ServerMessageBuilder;
using R = ReplayFileWriter;
using Timeline = std::vector<ReplayTimelineEvent>;

// A literal passed as the packet ends at its first zero byte, because it becomes a std::string on
// the way in. A packet that holds zeros has to be passed as a std::string built with its length.
ReplayTimelineEvent event(bool outgoing, uint32_t time, const std::string& packet)
{
    return { outgoing, time, std::vector<uint8_t>(packet.begin(), packet.end()) };
}

// lzma_ret values as liblzma numbers them, which the error texts carry.
constexpr int kMemError = 5, kMemlimitError = 6, kFormatError = 7, kDataError = 9, kBufError = 10;

// Gives the whole text, since the tests compare it for equality: lzmaText(7) is "LZMA
// decompression failed (code 7)".
std::string lzmaText(int code) { return "LZMA decompression failed (code " + std::to_string(code) + ")"; }

class ProtocolReplayTest : public ProtocolFixture {
protected:
    // Goes through a real file because the name's suffix decides how the bytes are read. The
    // timeline is returned by value, so a result stays valid after the next read. Exceptions pass
    // through, which readError() relies on.
    Timeline read(const std::string& name, const std::string& bytes)
    {
        m_dir.write(name, bytes);
        m_protocol->readReplayFile(m_dir.file(name));
        return m_protocol->getReplayTimeline();
    }
    // The text of the error reading raised, empty when it read the file.
    std::string readError(const std::string& name, const std::string& bytes)
    {
        try {
            // The timeline is dropped here. A test that cares what a failed read left behind asks
            // the protocol for it afterwards.
            read(name, bytes);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        // No expected error is empty, so a file that is accepted by mistake fails the comparison
        // in the caller. Exceptions other than std::runtime_error are not caught and fail the test
        // themselves.
        return {};
    }

    TempDir m_dir;
};

// Three records, one of each direction byte, with the extremes of the time field.
R threeRecords() { return std::move(R().record(0, false, "\x64\x01").record(4000000000u, true, "\x0a").record(17, uint8_t(2), "abc")); }
// The direction byte 2 of the last record comes back as incoming, so it is not enough for that
// byte to be nonzero. The time 4000000000 is above 2147483647 and would turn negative in a signed
// 32-bit field.
Timeline threeEvents() { return { event(false, 0, "\x64\x01"), event(true, 4000000000u, "\x0a"), event(false, 17, "abc") }; }

} // namespace

// The end of the file inside a header ends the recording quietly, just as the end after a whole
// record does. Once a header is complete its body must follow, which the next test covers.
TEST_F(ProtocolReplayTest, APlainRecordingIsReadRecordByRecordUpToItsEnd)
{
    // The upper bound of a record's length: 65528 bytes are read, and 65529 are refused in the
    // next test.
    const std::string largest(65528, 'm');
    struct Case {
        const char* name;
        std::string bytes;
        Timeline timeline;
    };
    const std::vector<Case> cases = {
        { "an empty file", "", {} },
        { "three records", threeRecords().bytes(), threeEvents() },
        { "a record without bytes", R().record(5, false, "").record(6, false, "x").bytes(), { event(false, 5, ""), event(false, 6, "x") } },
        { "three bytes of a header after the last record", threeRecords().raw("\x01\x02\x03").bytes(), threeEvents() },
        { "six bytes of a header", R().raw("\x01\x02\x03\x04\x00\x05").bytes(), {} },
        { "the largest record a message holds", R().record(1, false, largest).bytes(), { event(false, 1, largest) } },
    };
    // The cases share one protocol and one file name, so each read must also drop the previous
    // result. The case with an incomplete header and no record expects an empty timeline right
    // after one that left three events.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read("session.cam", c.bytes), c.timeline);
    }
}

TEST_F(ProtocolReplayTest, APlainRecordingCutInsideARecordOrWithARecordTooLongIsCorrupt)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first two headers promise more than the file holds: 4 bytes where 3 follow, and 1 where
    // none do. In the last two the body is present in full, but 65529 and 65535 bytes exceed the
    // 65528 allowed. The third also shows that a good record before the bad one does not prevent
    // the error.
    const std::vector<Case> cases = {
        { "a body one byte short", threeRecords().header(9, 0, 4).raw("abc").bytes() },
        { "a header alone", R().header(9, 0, 1).bytes() },
        { "a record longer than a message holds", R().record(1, false, "a").record(2, false, std::string(65529, 'm')).bytes() },
        { "the longest length", R().header(1, 0, 65535).raw(std::string(65535, 'm')).bytes() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readError("session.cam", c.bytes), "Corrupted CAM file");
    }
}

TEST_F(ProtocolReplayTest, AFileThatCannotBeOpenedIsNamedAndLeavesTheTimelineEmpty)
{
    // Fills the timeline first. Without this the check at the end would also pass if a failed open
    // left the old events in place.
    read("good.cam", threeRecords().bytes());
    const std::string missing = m_dir.file("missing.cam");
    try {
        m_protocol->readReplayFile(missing);
        // Without this line a read that raised nothing would skip the check of the message in the
        // handler.
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open CAM file: " + missing);
    }
    EXPECT_TRUE(m_protocol->getReplayTimeline().empty());
}

TEST_F(ProtocolReplayTest, ReadingAgainReplacesTheTimeline)
{
    read("first.cam", threeRecords().bytes());
    // The parentheses around the braced timeline keep the macro from taking its commas as argument
    // separators.
    EXPECT_EQ(read("second.cam", R().record(3, true, "z").bytes()), (Timeline { event(true, 3, "z") }));
    EXPECT_EQ(read("second.lzma", R::xz(R().record(4, false, "y").bytes())), (Timeline { event(false, 4, "y") }));
}

TEST_F(ProtocolReplayTest, OnlyANameEndingInTheLowerCaseSuffixIsReadAsXz)
{
    const std::string plain = threeRecords().bytes();
    const std::string xz = R::xz(plain);
    EXPECT_EQ(read("session.lzma", xz), threeEvents());
    // A name that is nothing but the suffix still counts as ending in it.
    EXPECT_EQ(read(".lzma", xz), threeEvents());
    // These three names carry plain bytes, so reading them successfully shows that the decoder was
    // not used. The suffix has to match in case and stand at the very end.
    EXPECT_EQ(read("session.LZMA", plain), threeEvents());
    EXPECT_EQ(read("session.lzma.cam", plain), threeEvents());
    EXPECT_EQ(read("session.xz", plain), threeEvents());
    // The contents do not override the name: plain records under the xz suffix reach the decoder,
    // which rejects their format.
    EXPECT_EQ(readError("plain.lzma", plain), lzmaText(kFormatError));
}

TEST_F(ProtocolReplayTest, AnXzRecordingIsReadAcrossChunksAndConcatenatedStreams)
{
    // Records of every length up to a few thousand bytes: the decoded data crosses the 64 KiB
    // chunks many times, records split at every kind of offset.
    R many;
    Timeline manyEvents;
    for (uint32_t i = 0; i < 400; ++i) {
        // The lengths climb in steps of 37 and wrap at 3001: record 81 has 2997 bytes and record
        // 82 has 33. Together the 400 packets hold 593814 bytes, about nine chunks. The fill byte
        // changes from record to record, so a boundary that slipped would show in the contents.
        std::string packet(i * 37 % 3001, static_cast<char>(i));
        many.record(i, i % 3 == 0, packet);
        manyEvents.push_back(event(i % 3 == 0, i, packet));
    }
    const std::string split = threeRecords().bytes();
    struct Case {
        const char* name;
        std::string bytes;
        Timeline timeline;
    };
    // An xz recording is more lenient at its end than a plain one: a body of 3 bytes where 4 were
    // promised is corrupt in a plain file, but here the records before it are kept. The split
    // cases cut the same bytes at different offsets without losing any, so the decoder's output
    // has to be joined across streams before records are parsed. Stream padding must be a multiple
    // of four zero bytes, hence the eight.
    const std::vector<Case> cases = {
        { "one stream", R::xz(threeRecords().bytes()), threeEvents() },
        { "an empty stream", R::xz(""), {} },
        { "a stream at the highest preset", R::xz(many.bytes(), 9), manyEvents },
        { "many records", R::xz(many.bytes()), manyEvents },
        { "streams each with whole records",
            R::xzStreams(
                { R().record(0, false, "\x64\x01").bytes(), R().record(4000000000u, true, "\x0a").record(17, uint8_t(2), "abc").bytes() }),
            threeEvents() },
        { "a record split between two streams", R::xzStreams({ split.substr(0, 12), split.substr(12) }), threeEvents() },
        { "a header split between three streams", R::xzStreams({ split.substr(0, 2), split.substr(2, 3), split.substr(5) }),
            threeEvents() },
        { "an empty stream between two", R::xzStreams({ split.substr(0, 9), "", split.substr(9) }), threeEvents() },
        { "a record cut short at the end", R::xz(threeRecords().header(9, 0, 4).raw("abc").bytes()), threeEvents() },
        { "a header cut short at the end", R::xz(threeRecords().raw("\x01\x02").bytes()), threeEvents() },
        { "stream padding after the stream", R::xz(threeRecords().bytes()) + std::string(8, '\0'), threeEvents() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read("session.lzma", c.bytes), c.timeline);
    }
}

TEST_F(ProtocolReplayTest, AnXzRecordingThatCannotBeDecodedFailsWithTheDecodersCode)
{
    const std::string xz = R::xz(threeRecords().bytes());
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // Input that runs out gives the buffer error, even for an empty file, which as a plain
    // recording is valid. Text in place of the first stream is a format error, while after a good
    // stream liblzma reports it as a data error. The four bytes of "junk" are shorter than the
    // 12-byte stream header, so they count as input that ran out. The last case decodes well and
    // fails in the record parser, hence its different text.
    const std::vector<Case> cases = {
        { "an empty file", "", lzmaText(kBufError) },
        { "a stream whose tail is cut off", R::withoutTail(xz, 5), lzmaText(kBufError) },
        { "a stream cut after its header", xz.substr(0, 12), lzmaText(kBufError) },
        { "bytes that are no xz", "not an xz stream at all", lzmaText(kFormatError) },
        { "garbage after a good stream", xz + "junk that starts no stream", lzmaText(kDataError) },
        { "a few bytes after a good stream", xz + "junk", lzmaText(kBufError) },
        { "a record longer than a message holds", R::xz(R().record(1, false, "a").record(2, false, std::string(65529, 'm')).bytes()),
            "Corrupted CAM file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readError("session.lzma", c.bytes), c.error);
    }
}

TEST_F(ProtocolReplayTest, TheDecodersMemoryAndTheTimelineAreBounded)
{
    R big;
    // The data is just 64 records of 1000 bytes. What the decoder asks for follows from the
    // preset, not from the size of the recording.
    for (uint32_t i = 0; i < 64; ++i)
        big.record(i, false, std::string(1000, 'b'));
    // Preset 9 asks the decoder for about 65 MiB of dictionary.
    const std::string xz = R::xz(big.bytes(), 9);

    // 1 MiB is far below the dictionary's need, so the decoder refuses. The timeline's limit stays
    // at its default to keep the two bounds apart.
    m_protocol->setReplayLimits(1 << 20, ProtocolGame::kReplayTimelineLimit);
    EXPECT_EQ(readError("session.lzma", xz), lzmaText(kMemlimitError));
    m_protocol->setReplayLimits(ProtocolGame::kReplayDecoderMemoryLimit, ProtocolGame::kReplayTimelineLimit);
    // The same bytes decode under the default limits, which shows that the error above came from
    // the limit and not from the stream.
    EXPECT_EQ(read("session.lzma", xz).size(), 64u);

    // Room for ten records with their bytes.
    m_protocol->setReplayLimits(ProtocolGame::kReplayDecoderMemoryLimit, 10 * (sizeof(ReplayTimelineEvent) + 1000));
    // An event is charged its struct size plus its packet, so the eleventh record goes over the
    // limit. The xz path reports this as the decoder's memory error, the plain path below with a
    // text of its own.
    EXPECT_EQ(readError("session.lzma", xz), lzmaText(kMemError));
    // Events read before the limit was hit stay in the timeline, unlike after a file that could
    // not be opened.
    EXPECT_EQ(m_protocol->getReplayTimeline().size(), 10u);
    EXPECT_EQ(readError("session.cam", big.bytes()), "CAM file too large");
    EXPECT_EQ(m_protocol->getReplayTimeline().size(), 10u);
}

TEST_F(ProtocolReplayTest, AnOpenedXzStreamIsDecodedIntoTheTimeline)
{
    std::istringstream stream(R::xzStreams({ threeRecords().bytes(), R().record(8, true, "q").bytes() }));
    // Takes an open stream, so no file name or suffix plays a part. The test fetches the timeline
    // itself because this call bypasses read().
    m_protocol->decompressReplay(stream);
    Timeline expected = threeEvents();
    expected.push_back(event(true, 8, "q"));
    EXPECT_EQ(m_protocol->getReplayTimeline(), expected);
}

namespace {

// A recorded session: its map around (100, 100, 7) with the player and a monster, the moves
// of both and what no preload touches.
class ProtocolReplayStartTest : public ProtocolReplayTest {
protected:
    static constexpr uint32_t kPlayer = 1000, kWolf = 0x40000001;

    void SetUp() override
    {
        // A fatal failure in the base SetUp merely returns from that function. The macro makes
        // this one stop as well, before it uses a fixture that is half built.
        ASSERT_NO_FATAL_FAILURE(ProtocolReplayTest::SetUp());
        m_player = LocalPlayerPtr(new LocalPlayer);
        // The map description gives its player this same id, so the creature on the map and the
        // local player share one identity.
        m_player->setId(kPlayer);
        m_game.setLocalPlayer(m_player);
        // Records the number of arguments too, so a start without arguments appears as
        // "onGameStart 0".
        run("function g_game.onGameStart(...) record('onGameStart', select('#', ...)) end");
    }

    // Builds a server map message centred on (x, y, 7): ground on the tiles of floor 7, nothing on
    // other floors, the player in the centre and the wolf two tiles further along x.
    static std::string mapDescription(int x, int y)
    {
        // Taken from the map itself, since the message has to hold exactly as many tiles as the
        // client expects for its current range.
        const AwareRange range = g_map.getAwareRange();
        const auto order = B::mapDescriptionOrder(x - range.left, y - range.top, 7, range.horizontal(), range.vertical());
        std::vector<std::string> tiles(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i][2] == 7)
                tiles[i] = B::itemBytes(item(Ground));
        // Tiles run column by column with y changing fastest, and no floor offset is added, so
        // this holds for the first floor in the order. If left were 8, top 6 and a column 14
        // tiles, the centre would be 8 * 14 + 6 = 118 and the wolf's tile 10 * 14 + 6 = 146.
        const auto indexOf
            = [&](int tx, int ty) { return static_cast<size_t>((tx - x + range.left) * range.vertical() + (ty - y + range.top)); };
        B::Creature me;
        me.id = kPlayer;
        me.name = "me";
        me.playerBlock = true;
        me.outfit.lookType = 1;
        // Appended after the ground bytes already there, so the creature lies above the ground in
        // the tile's stack.
        tiles[indexOf(x, y)] += B::creatureBytes(me, {});
        B::Creature wolf;
        wolf.id = kWolf;
        wolf.type = 1;
        wolf.name = "Wolf";
        wolf.monsterBlock = true;
        wolf.outfit.lookType = 2;
        tiles[indexOf(x + 2, y)] += B::creatureBytes(wolf, {});
        return B().opcode(100).position(x, y, 7).u8(1).tiles(tiles).bytes();
    }

    R recording()
    {
        R r;
        // From the client, opcode 100 is an auto walk; from the server it is the map description.
        // The direction must therefore be looked at before the opcode.
        r.record(0, true, B().opcode(100).u8(1).bytes());
        // Has to precede the server's movement messages below: the wolf can be moved only once
        // this map has placed it.
        r.record(10, false, mapDescription(100, 100));
        // What a preload skips: the world light, an empty record and a client message that
        // happens to start like a map description.
        r.record(20, false, B().opcode(130).u8(9).u8(9).bytes());
        r.record(25, false, "");
        r.record(30, true, mapDescription(200, 200));
        r.record(40, false, B().opcode(106).position(101, 101, 7).u8(1).item(item(Common)).bytes());
        // Moves the wolf from (102, 100, 7), where the map put it, to (102, 101, 7). The tests
        // check the second position to see that the move was applied after the map.
        r.record(50, false, B().opcode(109).mappedCreature(kWolf).position(102, 101, 7).u8(0).bytes());
        return r;
    }

    LocalPlayerPtr m_player;
};

} // namespace

TEST_F(ProtocolReplayStartTest, AReplayBuildsTheWorldFromItsMapAndMovementMessagesAndStartsTheGame)
{
    const R r = recording();
    m_dir.write("session.lzma", R::xz(r.bytes()));
    m_protocol->loadReplay(m_dir.file("session.lzma"));
    // Runs what is queued on the dispatcher, so that script events deferred to it are included in
    // the checks below.
    g_dispatcher.poll();

    // Preloading takes nothing out of the timeline: the messages already applied and those skipped
    // are still there for the playback.
    EXPECT_EQ(m_protocol->getReplayTimeline().size(), 7u);
    EXPECT_TRUE(m_protocol->isReplayMode());
    EXPECT_FALSE(m_protocol->isReplayPreloading());
    EXPECT_TRUE(m_protocol->isGameStartProcessed());
    EXPECT_EQ(m_protocol->getLocalPlayer(), m_player);

    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 7)) << "the client's own message is not preloaded";
    const CreaturePtr wolf = g_map.getCreatureById(kWolf);
    // Fatal on purpose, because the next line dereferences the creature.
    ASSERT_TRUE(wolf);
    EXPECT_EQ(wolf->getPosition(), Position(102, 101, 7));
    ASSERT_TRUE(g_map.getTile(Position(101, 101, 7)));
    // Index 0 is the ground from the map description, index 1 the item the recorded message added.
    EXPECT_EQ(g_map.getTile(Position(101, 101, 7))->getThing(1)->getId(), Common);
    EXPECT_EQ(g_map.getLight().intensity, Light().intensity) << "the world light waits for the playback";

    EXPECT_EQ(session().gameStarts, 0) << "the session's own start does not run";
    EXPECT_TRUE(FakeServerSession::events().isOnline());
    EXPECT_EQ(FakeServerSession::outfitSide().onlineChanges, (std::vector<bool> { true, false, true }));
    const std::vector<std::string> events = takeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "onGameStart 0"), 1) << testing::PrintToString(events);
    EXPECT_NE(std::find(events.begin(), events.end(), "onMapKnown"), events.end()) << testing::PrintToString(events);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolReplayStartTest, APlainReplayPreloadsTheSameWorld)
{
    m_dir.write("session.cam", recording().bytes());
    m_protocol->loadReplay(m_dir.file("session.cam"));
    // Checked without polling the dispatcher: the world and the online state are in place when
    // loadReplay() returns.
    const CreaturePtr wolf = g_map.getCreatureById(kWolf);
    ASSERT_TRUE(wolf);
    EXPECT_EQ(wolf->getPosition(), Position(102, 101, 7));
    EXPECT_TRUE(FakeServerSession::events().isOnline());
}

TEST_F(ProtocolReplayStartTest, AReplayThatCannotBeReadStartsNothing)
{
    // The map message is intact and the header after it promises 9 bytes that do not follow. As
    // the wolf is still absent afterwards, the file must be read to its end before any message is
    // applied.
    m_dir.write("broken.cam", R().record(10, false, mapDescription(100, 100)).header(20, 0, 9).bytes());
    for (const std::string& name : { std::string("missing.cam"), std::string("broken.cam") }) {
        SCOPED_TRACE(name);
        EXPECT_THROW(m_protocol->loadReplay(m_dir.file(name)), std::runtime_error);
        // Replay mode stays on after the failure, whereas the preloading flag is cleared even when
        // an exception leaves loadReplay().
        EXPECT_TRUE(m_protocol->isReplayMode());
        EXPECT_FALSE(m_protocol->isReplayPreloading());
        EXPECT_FALSE(FakeServerSession::events().isOnline());
        EXPECT_EQ(g_map.getCreatureById(kWolf), nullptr);
    }
    // Polls first, so that an event merely waiting in the queue could not go unnoticed.
    g_dispatcher.poll();
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ProtocolReplayStartTest, AFaultyPreloadedMessageIsLoggedAndTheOthersStillBuildTheWorld)
{
    R r;
    // Ends right after the position, so the parser runs out of bytes. It stands before the map,
    // which shows that the loop continues past a message that failed.
    r.record(5, false, B().opcode(106).position(101, 101, 7).bytes());
    r.record(10, false, mapDescription(100, 100));
    m_dir.write("session.cam", r.bytes());
    m_protocol->loadReplay(m_dir.file("session.cam"));
    EXPECT_NE(m_log.text().find("eof"), std::string::npos) << m_log.text();
    EXPECT_TRUE(g_map.getCreatureById(kWolf));
    EXPECT_TRUE(FakeServerSession::events().isOnline());
}

TEST_F(ProtocolReplayStartTest, OnlyTheServersMapAndMovementMessagesArePreloaded)
{
    // Every opcode once from the server and once from the client, each alone in its record: the
    // hook takes each that reaches the dispatcher.
    run("function protocol:onOpcode(opcode, msg) record('preloaded', opcode) return true end");
    R r;
    for (int opcode = 0; opcode < 256; ++opcode) {
        // Built by length and not from a literal, so that opcode 0 gives a packet of one byte and
        // not an empty one.
        r.record(static_cast<uint32_t>(opcode), false, std::string(1, static_cast<char>(opcode)));
        r.record(static_cast<uint32_t>(opcode), true, std::string(1, static_cast<char>(opcode)));
    }
    m_dir.write("session.cam", r.bytes());
    m_protocol->loadReplay(m_dir.file("session.cam"));
    EXPECT_EQ(m_protocol->getReplayTimeline().size(), 512u);

    std::vector<std::string> preloaded;
    for (const std::string& line : takeEvents())
        if (line.rfind("preloaded ", 0) == 0)
            preloaded.push_back(line.substr(10));
    // The opcodes appear in the order of the records. A client copy that got through would show as
    // a duplicate, since both directions were recorded for each value.
    EXPECT_EQ(preloaded, (std::vector<std::string> { "66", "100", "101", "102", "103", "104", "105", "106", "107", "109", "190", "191" }));
    EXPECT_EQ(session().gameStarts, 0);
}

TEST_F(ProtocolReplayStartTest, ThingsMissingFromTheWorldGoUnloggedOnlyWhileItIsPreloaded)
{
    // Names index 5 on a tile that holds nothing but ground, and the transform below names index 9
    // on the player's tile. Both tiles exist, so what is missing is the thing and not the place.
    const std::string moveOfNobody = B().opcode(109).mappedThing(105, 105, 7, 5).position(101, 100, 7).u8(0).bytes();
    const std::string transformOfNothing = B().opcode(107).mappedThing(100, 100, 7, 9).item(item(Common)).bytes();
    R r;
    r.record(10, false, mapDescription(100, 100));
    r.record(20, false, moveOfNobody);
    r.record(30, false, transformOfNothing);
    m_dir.write("session.cam", r.bytes());
    m_protocol->loadReplay(m_dir.file("session.cam"));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();

    // The same messages played back once the world stands.
    parse(moveOfNobody);
    parse(transformOfNothing);
    EXPECT_TRUE(m_log.contains("no creature found to move")) << m_log.text();
    EXPECT_TRUE(m_log.contains("no thing at pos")) << m_log.text();
    EXPECT_TRUE(m_log.contains("ProtocolGame::parseTileTransformThing")) << m_log.text();
}
