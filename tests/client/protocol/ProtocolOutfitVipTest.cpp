// The outfit window, the VIP list and the Mervik log: their fields by feature, what reaches the
// fake session and what reaches the scripts.
#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolWorldFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// A feature used by a case here has to stand in the list that setFeatures walks as well, or it
// would never be switched on.
constexpr auto kOutfitList = static_cast<Kzn::GameFeature>(49);
constexpr auto kVipDetails = static_cast<Kzn::GameFeature>(52);
constexpr auto kVipStatus = static_cast<Kzn::GameFeature>(35);

class ProtocolOutfitVipTest : public ProtocolWorldFixture {
protected:
    // Switches each of the seven features on or off by whether it is in the argument, so that a
    // case inherits nothing from the one before it. A feature outside the fixed list is ignored
    // even when the caller names it.
    void setFeatures(const std::vector<Kzn::GameFeature>& features)
    {
        for (const Kzn::GameFeature feature :
            { kOutfitList, kVipDetails, kVipStatus, Proto::feature(Proto::FeatureLooktypeU16), Proto::feature(Proto::FeatureMounts),
                Proto::feature(Proto::FeatureAddons), Proto::feature(Proto::FeatureFormatCreatureName) })
            m_game.setFeature(feature, std::find(features.begin(), features.end(), feature) != features.end());
        // The builder writes the current outfit by m_wire, while the parser reads it by the
        // features. The flags are therefore taken from the configuration after the switching, and
        // an outfit message must be built only after this call, or the two sides would disagree
        // about the width of the look type and about the optional fields.
        m_wire = {};
        m_wire.looktypeU16 = g_gameConfig.getFeature(Proto::feature(Proto::FeatureLooktypeU16));
        m_wire.mounts = g_gameConfig.getFeature(Proto::feature(Proto::FeatureMounts));
        m_wire.addons = g_gameConfig.getFeature(Proto::feature(Proto::FeatureAddons));
    }
    // Hands out a reference to the fake session's own list, so clearing it through this method
    // empties the recording itself.
    static std::vector<std::string>& calls() { return FakeServerSession::outfitSide().calls; }
    // Look type 2 in colours 10, 20, 30 and 40 with addons 3 and mount 7.
    static B::Outfit current() { return { 2, 10, 20, 30, 40, 3, 0, 7 }; }
};

} // namespace

// Each case sends the current outfit followed by the bytes under test. The recorded call shows the
// look type, the four colours, the addons and the mount, then the outfits as id:name:addons, then
// the mounts as id:name, with bars between the three parts.
TEST_F(ProtocolOutfitVipTest, TheOutfitWindowOffersTheListedOrTheRangedOutfitsAndTheMountsByFeature)
{
    const auto u16 = Proto::feature(Proto::FeatureLooktypeU16);
    const auto mounts = Proto::feature(Proto::FeatureMounts);
    const auto addons = Proto::feature(Proto::FeatureAddons);
    struct Case {
        const char* name;
        std::vector<Kzn::GameFeature> features;
        std::string after;
        std::string call;
    };
    // In a named list the id takes 16 bits with or without the look-type feature, while the two
    // ends of a range follow that feature. A range includes both ends and yields empty names and
    // addons 0, so 1 to 3 gives 1::0 2::0 3::0, and 5 to 4 gives nothing. The ranges that end at
    // 255 and 65535 matter for the loop's counter: one as narrow as the field would wrap to 0
    // there and never pass the end.
    const std::vector<Case> cases = {
        { "a named list, whatever the look-type width", { kOutfitList, u16 },
            B().u8(2).u16(128).string("Citizen").u8(1).u16(300).string("Hunter").u8(3).bytes(),
            "processOpenOutfitWindow 2 10 20 30 40 0 0 | 128:Citizen:1 300:Hunter:3 |" },
        { "an empty list", { kOutfitList }, B().u8(0).bytes(), "processOpenOutfitWindow 2 10 20 30 40 0 0 | |" },
        { "a wide range", { u16 }, B().u16(128).u16(130).bytes(), "processOpenOutfitWindow 2 10 20 30 40 0 0 | 128::0 129::0 130::0 |" },
        { "a narrow range", {}, B().u8(1).u8(3).bytes(), "processOpenOutfitWindow 2 10 20 30 40 0 0 | 1::0 2::0 3::0 |" },
        { "a range backwards", {}, B().u8(5).u8(4).bytes(), "processOpenOutfitWindow 2 10 20 30 40 0 0 | |" },
        { "a range of one at the top of a byte", {}, B().u8(255).u8(255).bytes(), "processOpenOutfitWindow 2 10 20 30 40 0 0 | 255::0 |" },
        { "the widest range ends", { u16 }, B().u16(65534).u16(65535).bytes(),
            "processOpenOutfitWindow 2 10 20 30 40 0 0 | 65534::0 65535::0 |" },
        { "mounts and addons", { kOutfitList, mounts, addons },
            B().u8(1).u16(128).string("Citizen").u8(2).u8(2).u16(368).string("Widow").u16(369).string("Racer").bytes(),
            "processOpenOutfitWindow 2 10 20 30 40 3 7 | 128:Citizen:2 | 368:Widow 369:Racer" },
        { "no mounts in the list", { mounts }, B().u8(1).u8(1).u8(0).bytes(), "processOpenOutfitWindow 2 10 20 30 40 0 7 | 1::0 |" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFeatures(c.features);
        calls().clear();
        m_log.clear();
        // The message is built inside the loop because the outfit's layout depends on the m_wire
        // that setFeatures has just filled.
        EXPECT_TRUE(parsedWhole(B().opcode(200).outfit(current(), m_wire).raw(c.after)));
        EXPECT_EQ(calls(), (std::vector<std::string> { c.call }));
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
    }
}

// The session must be told only after the mounts have been read too. The three tails stop before
// the mount count, inside a mount that lacks its name, and before the mount count after an empty
// outfit list.
TEST_F(ProtocolOutfitVipTest, AnOutfitWindowCutShortOpensNothing)
{
    setFeatures({ kOutfitList, Proto::feature(Proto::FeatureMounts) });
    for (const std::string& after :
        { B().u8(2).u16(128).string("Citizen").u8(1).bytes(), B().u8(0).u8(1).u16(368).bytes(), B().u8(0).bytes() }) {
        // Without this the end-of-message text of an earlier round would satisfy the search below.
        m_log.clear();
        parse(B().opcode(200).outfit(current(), m_wire).raw(after));
        EXPECT_TRUE(calls().empty());
        EXPECT_NE(m_log.text().find("eof"), std::string::npos) << m_log.text();
    }
}

// On the wire an entry is the id, the name, then with the details feature a description, a 32-bit
// number and a notify byte, and at the end the status. The recorded call puts the status before
// the details, and without the feature the details read as [] 0 false.
TEST_F(ProtocolOutfitVipTest, AVipEntryCarriesItsDetailsOnlyWithTheirFeatureAndItsStatusLast)
{
    struct Case {
        const char* name;
        std::vector<Kzn::GameFeature> features;
        std::string bytes;
        std::string call;
    };
    // The 32-bit number of the details arrives signed, so 0xFFFFFFFF is recorded as -1. A notify
    // byte of 200 counts as true just as 1 does, and the status byte is passed on as it is, up to
    // 4 here.
    const std::vector<Case> cases = {
        { "plain", {}, B().u32(77).string("ann smith").u8(1).bytes(), "processVipAdd 77 ann smith 1 [] 0 false" },
        { "plain, offline", {}, B().u32(78).string("bob").u8(0).bytes(), "processVipAdd 78 bob 0 [] 0 false" },
        { "names formatted", { Proto::feature(Proto::FeatureFormatCreatureName) }, B().u32(79).string("ann smith").u8(2).bytes(),
            "processVipAdd 79 Ann Smith 2 [] 0 false" },
        { "with details", { kVipDetails }, B().u32(80).string("cid").string("my friend").u32(9).u8(1).u8(0).bytes(),
            "processVipAdd 80 cid 0 [my friend] 9 true" },
        { "any notify byte but 0", { kVipDetails }, B().u32(81).string("dee").string("").u32(0xFFFFFFFF).u8(200).u8(1).bytes(),
            "processVipAdd 81 dee 1 [] -1 true" },
        { "no notice", { kVipDetails }, B().u32(82).string("eve").string("x").u32(3).u8(0).u8(4).bytes(),
            "processVipAdd 82 eve 4 [x] 3 false" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFeatures(c.features);
        calls().clear();
        EXPECT_TRUE(parsedWhole(B().opcode(210).raw(c.bytes)));
        EXPECT_EQ(calls(), (std::vector<std::string> { c.call }));
    }
}

// Without the feature the message is the id alone and the status is reported as 1. With it one
// more byte is read and passed on unchanged, so 2 stays 2. The list is not cleared between the
// three messages, so the last check also covers their order.
TEST_F(ProtocolOutfitVipTest, AVipStateIsReadOnlyWithItsFeatureAndIsOnlineWithout)
{
    setFeatures({});
    EXPECT_TRUE(parsedWhole(B().opcode(211).u32(77)));
    setFeatures({ kVipStatus });
    EXPECT_TRUE(parsedWhole(B().opcode(211).u32(78).u8(0)));
    EXPECT_TRUE(parsedWhole(B().opcode(211).u32(79).u8(2)));
    EXPECT_EQ(
        calls(), (std::vector<std::string> { "processVipStateChange 77 1", "processVipStateChange 78 0", "processVipStateChange 79 2" }));
}

TEST_F(ProtocolOutfitVipTest, TheMervikLogReachesItsHandlerAsAnArrayOfTextsAndFlags)
{
    // Each entry is itself an array, with the text at index 1 and the flag at index 2. Joining
    // them gives one line of text that can be compared.
    run("function g_game.onMervikLog(entries)\n"
        "  local parts = {}\n"
        "  for i, entry in ipairs(entries) do parts[i] = entry[1] .. '=' .. tostring(entry[2]) end\n"
        "  record('onMervikLog', #entries, table.concat(parts, ','))\n"
        "end");
    // The flag is true for 255 as well as for 1, and the empty text is kept as an entry of its
    // own, shown as "=true".
    EXPECT_TRUE(parsedWhole(B().opcode(239).u16(3).string("bought").u8(0).string("sold").u8(1).string("").u8(255)));
    EXPECT_TRUE(parsedWhole(B().opcode(239).u16(0)));
    // A log of no entries still calls the handler, with an empty table. Its joined text is empty,
    // which leaves the space at the end of the second event.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onMervikLog 3 bought=false,sold=true,=true", "onMervikLog 0 " }));
}

TEST_F(ProtocolOutfitVipTest, TheMervikLogWithoutAHandlerOrCutShortRaisesNothing)
{
    // Replacing the whole table removes the handler, so the message has to be read to its end with
    // nobody to give it to.
    run("g_game = {}");
    EXPECT_TRUE(parsedWhole(B().opcode(239).u16(1).string("bought").u8(0)));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();

    run("g_game = { onMervikLog = function(entries) record('onMervikLog', #entries) end }");
    // A count far beyond the bytes: the message ends at its first missing entry.
    parse(B().opcode(239).u16(65535).string("only").u8(1));
    // The first entry was complete, yet the handler is not called with a partial list.
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_NE(m_log.text().find("eof"), std::string::npos) << m_log.text();
}
