// Magic effects with their timed series, rising texts, missiles and the combat-stack auras, read
// from messages into g_map and run on the settable clock.
#include "client/objects/AnimatedText.h"
#include "client/objects/Missile.h"
#include "client/protocol/ProtocolWorldFixture.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Builds the bytes of opcodes 131, 133 and 115 for the tests, which send them through parse() and
// look for the outcome in g_map. Timed outcomes appear as advance() moves the clock.
class ProtocolEffectsTest : public ProtocolWorldFixture {
protected:
    // The defaults describe a plain opaque white effect on m_pos, attached to no creature and
    // without phases, duration or repeats. A test sets the fields it is about and leaves the
    // others.
    struct EffectFields {
        int x = 100, y = 100, z = 7;
        uint16_t id = 1;
        std::string color = "#ffffff";
        uint8_t alpha = 255;
        uint16_t pixelX = 0, pixelY = 0;
        uint8_t attachment = 0;
        uint32_t attachedId = 0;
        uint8_t offsetX = 0, offsetY = 0;
        uint8_t startPhase = 0, endPhase = 0;
        uint16_t customDuration = 0;
        uint8_t repeatCount = 0;
    };
    static B magicEffect(const EffectFields& f)
    {
        // The order and widths here are the message layout the handler reads. The colour goes as
        // text and its alpha as a separate byte right behind it; a field moved or widened shifts
        // all that follow.
        B b;
        b.opcode(131).position(f.x, f.y, f.z).u16(f.id).string(f.color).u8(f.alpha).u16(f.pixelX).u16(f.pixelY).u8(f.attachment);
        b.u32(f.attachedId).u8(f.offsetX).u8(f.offsetY).u8(f.startPhase).u8(f.endPhase).u16(f.customDuration).u8(f.repeatCount);
        return b;
    }
    static B magicEffect(uint16_t id)
    {
        EffectFields f;
        f.id = id;
        return magicEffect(f);
    }
    // The start square goes before the target, then the id in one byte and the flight time in
    // milliseconds in two.
    static B missile(Position from, Position to, uint8_t id, uint16_t flight)
    {
        return B().opcode(133).position(from.x, from.y, from.z).position(to.x, to.y, to.z).u8(id).u16(flight);
    }
    static B stacks(uint8_t kind, uint8_t value) { return B().opcode(115).u8(kind).u8(value); }

    // Keeps the order of the map's list and any repeated entries. The tests of the second aura
    // need both: one counts the same effect twice, another picks the auras by index.
    std::vector<EffectPtr> aurasOf(uint32_t creatureId) const
    {
        std::vector<EffectPtr> auras;
        for (const EffectPtr& effect : g_map.getAttachedEffects())
            if (effect->getAttachedId() == creatureId)
                auras.push_back(effect);
        return auras;
    }

    const Position m_pos { 100, 100, 7 };
    // In milliseconds. A series part with delay 0 is therefore expected at 10, not at once.
    static constexpr int kShortestDelay = 10;
};

} // namespace

TEST_F(ProtocolEffectsTest, EverySeriesRowPlaysItsThreePartsAtTheirDelaysWithItsCompanion)
{
    // parts and delays go together by index, and the delays count in milliseconds from the arrival
    // of the message. The first part has the id the message asked for.
    struct Case {
        uint16_t id;
        std::array<uint32_t, 3> parts;
        std::array<int, 3> delays;
        // The companion effect and the square beside the message's one it stands on.
        std::optional<uint32_t> companion;
        int dx = 0, dy = 0;
    };
    // The two timings differ in the middle part alone, 300 against 225; the last part comes at 525
    // in both.
    const std::array<int, 3> slow { 0, 300, 525 };
    const std::array<int, 3> quick { 0, 225, 525 };
    // Four rows have a companion, and each has it on a different side: 209 north, 242 east, 264
    // west and 286 south. The rows with the quick timing have none.
    const std::vector<Case> cases = {
        { 209, { 209, 216, 224 }, slow, 223, 0, -1 },
        { 210, { 210, 217, 225 }, slow, std::nullopt },
        { 215, { 215, 222, 230 }, slow, std::nullopt },
        { 236, { 236, 243, 250 }, slow, std::nullopt },
        { 242, { 242, 249, 256 }, slow, 257, 1, 0 },
        { 258, { 258, 271, 279 }, slow, std::nullopt },
        { 264, { 264, 265, 273 }, slow, 272, -1, 0 },
        { 280, { 280, 287, 294 }, slow, std::nullopt },
        { 286, { 286, 293, 300 }, slow, 301, 0, 1 },
        { 205, { 205, 206, 207 }, slow, std::nullopt },
        { 414, { 414, 419, 424 }, quick, std::nullopt },
        { 418, { 418, 423, 428 }, quick, std::nullopt },
        { 429, { 429, 434, 439 }, quick, std::nullopt },
        { 433, { 433, 438, 443 }, quick, std::nullopt },
        { 444, { 444, 449, 454 }, quick, std::nullopt },
        { 448, { 448, 453, 458 }, quick, std::nullopt },
        { 459, { 459, 464, 469 }, quick, std::nullopt },
        { 463, { 463, 468, 473 }, quick, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The row before has played all its parts by now, so clearing the map is enough to keep it
        // out of this one.
        g_map.clean();
        EffectFields f;
        f.id = c.id;
        // What no series part takes over.
        f.startPhase = 1;
        f.endPhase = 2;
        f.customDuration = 9000;
        f.repeatCount = 3;
        parse(magicEffect(f));
        const Position beside(m_pos.x + c.dx, m_pos.y + c.dy, m_pos.z);
        // Milliseconds since the message. For the slow timing the parts are due at 10, 300 and
        // 525, so the clock moves by 9, 1, 289, 1, 224 and 1.
        int now = 0;
        std::vector<uint32_t> expected;
        for (size_t part = 0; part < 3; ++part) {
            // The dispatcher runs nothing sooner than 10 ms after it was asked to.
            const int due = std::max(c.delays[part], kShortestDelay);
            advance(due - 1 - now);
            EXPECT_EQ(effectIdsAt(m_pos), expected) << "just before part " << part;
            advance(1);
            now = due;
            // Parts do not replace one another: the earlier ones are still on the square when the
            // next arrives, so the expected list grows to three ids.
            expected.push_back(c.parts[part]);
            EXPECT_EQ(effectIdsAt(m_pos), expected) << "part " << part;
        }
        // The message carried start phase 1, duration 9000 and 3 repeats. A part that copied the
        // last two would loop, as a single effect does.
        for (const EffectPtr& effect : effectsAt(m_pos)) {
            EXPECT_EQ(effect->getStartPhase(), 0);
            EXPECT_EQ(effect->getCustomDuration(), 0);
            EXPECT_EQ(effect->getRepeatCount(), 0);
            EXPECT_FALSE(effect->isLoopAnimation());
        }
        if (c.companion) {
            EXPECT_EQ(effectIdsAt(beside), (std::vector<uint32_t> { *c.companion }));
        }
        // Looks at all four neighbours, so that a companion on the wrong side fails, as does any
        // companion in a row that expects none.
        for (const auto& [dx, dy] : std::vector<std::pair<int, int>> { { 0, -1 }, { 1, 0 }, { -1, 0 }, { 0, 1 } }) {
            if (!c.companion || dx != c.dx || dy != c.dy) {
                EXPECT_TRUE(effectIdsAt(Position(m_pos.x + dx, m_pos.y + dy, 7)).empty()) << dx << " " << dy;
            }
        }
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
    }
}

TEST_F(ProtocolEffectsTest, ACompanionAppearsWithItsPartAndNotBefore)
{
    parse(magicEffect(209));
    const Position north(100, 99, 7);
    // 525 ms is the delay of the third part, so 223 comes with that part and not with the message
    // or the first one.
    advance(524);
    EXPECT_TRUE(effectIdsAt(north).empty());
    advance(1);
    EXPECT_EQ(effectIdsAt(north), (std::vector<uint32_t> { 223 }));
}

TEST_F(ProtocolEffectsTest, SeriesPartsShareTheMessagesLookAndAreAddedAfterTheMapWasCleared)
{
    EffectFields f;
    f.id = 264;
    f.color = "#ff0000";
    f.alpha = 51;
    // Sent unsigned but read as signed: 65535 in two bytes is -1, and the offset 254 in one byte
    // is -2. The small positive values beside them must stay as they are.
    f.pixelX = 65535;
    f.pixelY = 3;
    f.attachment = 4;
    f.offsetX = 254;
    f.offsetY = 2;
    parse(magicEffect(f));
    g_map.clean();
    advance(525);
    const std::vector<EffectPtr> parts = effectsAt(m_pos);
    // Even the first part waits for the dispatcher, so all three come after the cleaning.
    ASSERT_EQ(parts.size(), 3u);
    // The companion of 264 stands one square to the west.
    const std::vector<EffectPtr> companion = effectsAt(Position(99, 100, 7));
    ASSERT_EQ(companion.size(), 1u);
    // Alpha 51 of 255 gives 0.2. The companion is held to the same look as the three parts,
    // although it stands on another square.
    for (const EffectPtr& effect : { parts[0], parts[1], parts[2], companion[0] }) {
        EXPECT_EQ(effect->getColor(), Color(1.0f, 0.0f, 0.0f, 0.2f));
        EXPECT_EQ(effect->getPixelDisplacement(), Point(-1, 3));
        EXPECT_EQ(effect->getOffset(), Point(-2, 2));
        EXPECT_EQ(effect->getAttachment(), 4);
    }
}

TEST_F(ProtocolEffectsTest, ASingleEffectLoopsOnlyWithADurationOrRepeatsAndKeepsItsPhases)
{
    struct Case {
        uint16_t customDuration;
        uint8_t repeatCount;
        bool loops;
    };
    // Either value other than zero is enough to make the effect loop; with both at zero it plays
    // without looping.
    const std::vector<Case> cases = { { 0, 0, false }, { 0, 1, true }, { 700, 0, true }, { 700, 2, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.customDuration << " " << int(c.repeatCount));
        g_map.clean();
        EffectFields f;
        // 413 belongs to no series, though 414 does. It must be on the square right after parse(),
        // without the clock being moved.
        f.id = 413;
        f.startPhase = 1;
        f.endPhase = 2;
        f.customDuration = c.customDuration;
        f.repeatCount = c.repeatCount;
        parse(magicEffect(f));
        const std::vector<EffectPtr> effects = effectsAt(m_pos);
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(effects[0]->getId(), 413u);
        EXPECT_EQ(effects[0]->isLoopAnimation(), c.loops);
        EXPECT_EQ(effects[0]->getStartPhase(), 1);
        EXPECT_EQ(effects[0]->getEndPhase(), 2);
        EXPECT_EQ(effects[0]->getCustomDuration(), c.customDuration);
        EXPECT_EQ(effects[0]->getRepeatCount(), c.repeatCount);
        // Nothing follows a single effect.
        advance(600);
        EXPECT_EQ(effectIdsAt(m_pos), (std::vector<uint32_t> { 413 }));
    }
}

TEST_F(ProtocolEffectsTest, TheColourComesFromItsTextWithTheAlphaByteAndAnyOtherTextLeavesWhite)
{
    struct Case {
        const char* text;
        uint8_t alpha;
        Color color;
    };
    // The alpha byte is divided by 255: 51 gives 0.2, 102 gives 0.4 and 255 gives 1. It applies to
    // the white fallback too, so text that is no colour does not make the effect opaque.
    const std::vector<Case> cases = {
        { "#00ff00", 255, Color(0.0f, 1.0f, 0.0f, 1.0f) },
        // The alpha of the text gives way to the byte.
        { "#0000ff10", 102, Color(0.0f, 0.0f, 1.0f, 0.4f) },
        { "red", 0, Color(1.0f, 0.0f, 0.0f, 0.0f) },
        { "no colour", 255, Color(1.0f, 1.0f, 1.0f, 1.0f) },
        { "", 51, Color(1.0f, 1.0f, 1.0f, 0.2f) },
        // One protocol reads them all in turn: a text again with another alpha byte, and texts
        // after one that was no colour, read as they do the first time.
        { "#00ff00", 255, Color(0.0f, 1.0f, 0.0f, 1.0f) },
        { "#00ff00", 51, Color(0.0f, 1.0f, 0.0f, 0.2f) },
        { "no colour", 102, Color(1.0f, 1.0f, 1.0f, 0.4f) },
        { "#00ff00", 102, Color(0.0f, 1.0f, 0.0f, 0.4f) },
        { "red", 255, Color(1.0f, 0.0f, 0.0f, 1.0f) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_map.clean();
        EffectFields f;
        f.id = 7;
        f.color = c.text;
        f.alpha = c.alpha;
        parse(magicEffect(f));
        const std::vector<EffectPtr> effects = effectsAt(m_pos);
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(effects[0]->getColor(), c.color);
    }
}

TEST_F(ProtocolEffectsTest, AnEffectOnACreatureFollowsItInsteadOfStandingOnTheSquare)
{
    EffectFields f;
    f.id = 30;
    // An attached id other than 0 sends the effect to the map's attached list. The test adds no
    // creature with this id, so the effect is found by the number alone.
    f.attachedId = 0x10000001;
    parse(magicEffect(f));
    EXPECT_TRUE(effectIdsAt(m_pos).empty());
    ASSERT_EQ(aurasOf(0x10000001).size(), 1u);
    EXPECT_EQ(aurasOf(0x10000001)[0]->getId(), 30u);
}

TEST_F(ProtocolEffectsTest, EffectIdsOutsideTheThingTypesAreLoggedAfterTheWholeMessage)
{
    // The values on both sides of the valid range, 0 and one past the last type, and the largest
    // number the two bytes can hold.
    for (const uint16_t id : { uint16_t(0), uint16_t(kEffects + 1), uint16_t(65535) }) {
        SCOPED_TRACE(id);
        g_map.clean();
        // Without this the lines logged for the previous id would still be there, and the check
        // for the function name would pass on them.
        m_log.clear();
        // The id is refused, but the fields behind it must still be read, or the next opcode would
        // be looked for inside this message.
        EXPECT_TRUE(parsedWhole(magicEffect(id)));
        EXPECT_TRUE(m_log.contains("invalid effect id " + std::to_string(id))) << m_log.text();
        EXPECT_TRUE(m_log.contains("ProtocolGame::parseMagicEffect"));
        EXPECT_TRUE(effectIdsAt(m_pos).empty());
    }
}

TEST_F(ProtocolEffectsTest, Effect199ShowsTwoMoreIdsOnTheSameEffectAt460And840Ms)
{
    parse(magicEffect(199));
    const std::vector<EffectPtr> first = effectsAt(m_pos);
    ASSERT_EQ(first.size(), 1u);
    // Held across the whole test: the id has to change on this very object, not on a new effect
    // put in its place.
    const EffectPtr effect = first[0];
    EXPECT_EQ(effect->getId(), 199u);
    // The steps add up to 459, 460, 839 and 840 ms, so each change is checked one millisecond
    // before it is due and at the moment itself.
    for (const auto& [step, id] : std::vector<std::pair<int, uint32_t>> { { 459, 199 }, { 1, 200 }, { 379, 200 }, { 1, 201 } }) {
        advance(step);
        EXPECT_EQ(effect->getId(), id);
        const std::vector<EffectPtr> now = effectsAt(m_pos);
        // The number of entries is left open. The square may list the effect more than once, but
        // every entry must be this object.
        ASSERT_FALSE(now.empty());
        for (const EffectPtr& shown : now)
            EXPECT_EQ(shown, effect) << "only the one effect object is on the square";
    }
}

TEST_F(ProtocolEffectsTest, Effect98TurnsIntoALooping99For4350MsAfter375Ms)
{
    parse(magicEffect(98));
    const std::vector<EffectPtr> first = effectsAt(m_pos);
    ASSERT_EQ(first.size(), 1u);
    const EffectPtr effect = first[0];
    advance(374);
    EXPECT_EQ(effect->getId(), 98u);
    EXPECT_FALSE(effect->isLoopAnimation());
    // At 375 ms the same object changes its id and begins to loop. Its lifetime is then the custom
    // duration, 4350 ms, and not one taken from the animation.
    advance(1);
    EXPECT_EQ(effect->getId(), 99u);
    EXPECT_TRUE(effect->isLoopAnimation());
    EXPECT_EQ(effect->getCustomDuration(), 4350);
    EXPECT_EQ(effect->getLifetime(), 4350);
    for (const EffectPtr& shown : effectsAt(m_pos))
        EXPECT_EQ(shown, effect);
}

TEST_F(ProtocolEffectsTest, AnAnimatedTextTakesItsCubeColourTextAndADurationOtherThanZero)
{
    struct Case {
        uint8_t color;
        uint32_t duration;
        int expectedDuration;
    };
    // A duration of 0 means the usual 1000 ms, while 1 is taken as it is. 0xFFFFFFFF does not fit
    // an int and is held at the largest one; a plain conversion would give -1.
    const std::vector<Case> cases = { { 180, 0, 1000 }, { 5, 2500, 2500 }, { 0, 1, 1 }, { 215, 0xFFFFFFFF, INT32_MAX } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.color));
        g_map.clean();
        // Another message follows the text, so a handler that reads too few or too many bytes
        // fails the check of the rest.
        const InputMessagePtr msg = parse(B().opcode(132).position(100, 100, 7).u8(c.color).string("-17").u32(c.duration).raw(thenLight()));
        ASSERT_EQ(g_map.getAnimatedTexts().size(), 1u);
        const auto* text = dynamic_cast<const AnimatedText*>(g_map.getAnimatedTexts()[0].get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getColor(), Color::from8bit(c.color));
        EXPECT_EQ(text->getText(), "-17");
        EXPECT_EQ(text->getDuration(), c.expectedDuration);
        EXPECT_EQ(text->getPosition(), m_pos);
        EXPECT_TRUE(readToTheEnd(msg));
        // Put back so that the next row cannot pass on the light this one left behind.
        g_map.setLight(Light());
    }
}

TEST_F(ProtocolEffectsTest, AMissileFliesForItsFlightTimeOrTheDefaultAndIsRefusedOffTheFloors)
{
    struct Case {
        const char* name;
        Position from, to;
        uint8_t id;
        uint16_t flight;
        // Empty: refused with this log line.
        std::string refusal;
        int speedFactor = 0;
    };
    const Position here(100, 100, 7);
    // The factor is the flight time over the root of the squares flown, cut to a whole number: 3
    // and 4 squares make 5, so 1000 gives 447. For the same square the root is 0 and the default
    // stands in. 1 ms over four squares is 0.5, cut to 0 and raised to 1. Floor 15 is accepted as
    // a target, 16 is refused at either end.
    const std::vector<Case> cases = {
        { "five squares in 1000 ms", here, Position(103, 104, 7), 3, 1000, "", static_cast<int>(1000 / std::sqrt(5.0f)) },
        { "no flight time", here, Position(103, 104, 7), 3, 0, "", Missile::kDefaultSpeedFactor },
        { "one square", here, Position(101, 100, 7), 3, 400, "", 400 },
        { "the same square", here, here, 3, 500, "", Missile::kDefaultSpeedFactor },
        { "a factor below 1", here, Position(104, 100, 7), 3, 1, "", 1 },
        { "the last id", here, Position(101, 100, 15), kMissiles, 0, "", Missile::kDefaultSpeedFactor },
        { "id 0", here, Position(101, 100, 7), 0, 100, "invalid missile id 0" },
        { "an id beyond", here, Position(101, 100, 7), kMissiles + 1, 100, "invalid missile id 21" },
        { "to floor 21", here, Position(101, 100, 21), 3, 100, "invalid missile id 3, too big z coord" },
        { "to floor 16", here, Position(101, 100, 16), 3, 100, "invalid missile id 3, too big z coord" },
        { "from floor 16", Position(100, 100, 16), Position(101, 100, 7), 3, 100, "invalid missile id 3, too big z coord" },
        { "from floor 255", Position(100, 100, 255), here, 3, 100, "invalid missile id 3, too big z coord" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        m_log.clear();
        EXPECT_TRUE(parsedWhole(missile(c.from, c.to, c.id, c.flight)));
        // Counted over all floors, so a refused missile that landed on an unexpected floor is
        // noticed as well.
        size_t missiles = 0;
        for (uint8_t z = 0; z <= Map::kMaxZ; ++z)
            missiles += g_map.getFloorMissiles(z).size();
        if (!c.refusal.empty()) {
            EXPECT_EQ(missiles, 0u);
            // The newline pins the end of the line: the refusal of id 0 would not match if the
            // words about the z coordinate followed it.
            EXPECT_TRUE(m_log.contains(c.refusal + "\n")) << m_log.text();
            EXPECT_TRUE(m_log.contains("ProtocolGame::parseDistanceMissile"));
            continue;
        }
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
        // The missile is kept on the floor it starts from, even when its target is on floor 15.
        ASSERT_EQ(g_map.getFloorMissiles(c.from.z).size(), 1u);
        const auto* flying = dynamic_cast<const Missile*>(g_map.getFloorMissiles(c.from.z)[0].get());
        ASSERT_NE(flying, nullptr);
        EXPECT_EQ(flying->getId(), c.id);
        EXPECT_EQ(flying->getSpeedFactor(), c.speedFactor);
        EXPECT_EQ(flying->getPosition(), c.from);
        // In pixels, 32 to a square: from (100, 100) to (103, 104) is (96, 128).
        EXPECT_EQ(flying->getDistance(), Point((c.to.x - c.from.x) * 32, (c.to.y - c.from.y) * 32));
    }
}

TEST_F(ProtocolEffectsTest, AMissileGoesWhenItsFlightIsOver)
{
    // Four squares have a whole root, so the factor loses nothing. Five squares in 1000 ms would
    // be cut to 447 and last about 999.5 ms, which is no use for an exact check.
    parse(missile(m_pos, Position(104, 100, 7), 2, 600));
    ASSERT_EQ(g_map.getFloorMissiles(7).size(), 1u);
    // 600 / sqrt(4) = 300 per square root of a square: 600 ms.
    advance(599);
    EXPECT_EQ(g_map.getFloorMissiles(7).size(), 1u);
    advance(1);
    EXPECT_TRUE(g_map.getFloorMissiles(7).empty());
}

TEST_F(ProtocolEffectsTest, EachCombatStackKindRaisesItsCallbackWithTheValue)
{
    localPlayer(5)->setPosition(m_pos);
    // Five messages in one. Kinds 1 to 3 have a callback, and 3 stacks of kind 1 are too few for
    // its aura. Kind 4 has no callback and shows nothing at value 1; the unknown kind 9 is passed
    // over without an error.
    parse(B(stacks(1, 3)).raw(stacks(2, 4).bytes()).raw(stacks(3, 250).bytes()).raw(stacks(4, 1).bytes()).raw(stacks(9, 9).bytes()));
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> { "onWillOfFightStacksChange 3", "onFightEssenceStacksChange 4", "onSweetrayStacksChange 250" }));
    EXPECT_TRUE(aurasOf(5).empty());
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolEffectsTest, TheWillOfFightAuraComesOnceAtTenAndGoesBelowTen)
{
    localPlayer(5)->setPosition(m_pos);
    parse(stacks(1, 10));
    // The second ten must find the aura already shown and add no other.
    parse(stacks(1, 10));
    std::vector<EffectPtr> auras = aurasOf(5);
    ASSERT_EQ(auras.size(), 1u);
    EXPECT_EQ(auras[0]->getId(), 1004u);
    EXPECT_TRUE(auras[0]->isLoopAnimation());
    // A looping aura without a duration stays until the stacks fall.
    advance(60000);
    EXPECT_EQ(aurasOf(5).size(), 1u);
    // Eleven and more neither add nor remove.
    parse(stacks(1, 11));
    EXPECT_EQ(aurasOf(5).size(), 1u);
    parse(stacks(1, 9));
    EXPECT_TRUE(aurasOf(5).empty());
    // Going below ten must also clear the note that the aura is shown, or this ten would be taken
    // for a repeat and bring nothing back.
    parse(stacks(1, 10));
    auras = aurasOf(5);
    ASSERT_EQ(auras.size(), 1u);
    // The callback does not depend on the aura or on a change of value: the repeated ten is
    // reported a second time.
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> { "onWillOfFightStacksChange 10", "onWillOfFightStacksChange 10", "onWillOfFightStacksChange 11",
            "onWillOfFightStacksChange 9", "onWillOfFightStacksChange 10" }));
}

TEST_F(ProtocolEffectsTest, TheSecondAuraIsOneEffectShownAtFourAndTakenOffAtAnyOtherValue)
{
    localPlayer(6)->setPosition(m_pos);
    parse(stacks(4, 4));
    // Unlike the first aura, this one is added again for a repeated value.
    parse(stacks(4, 4));
    std::vector<EffectPtr> auras = aurasOf(6);
    // Added twice, as the server asked; both are the one effect.
    ASSERT_EQ(auras.size(), 2u);
    EXPECT_EQ(auras[0], auras[1]);
    EXPECT_EQ(auras[0]->getId(), 881u);
    EXPECT_TRUE(auras[0]->isLoopAnimation());
    const EffectPtr aura = auras[0];
    // A single message with another value has to take off both entries.
    parse(stacks(4, 0));
    EXPECT_TRUE(aurasOf(6).empty());
    parse(stacks(4, 4));
    auras = aurasOf(6);
    ASSERT_EQ(auras.size(), 1u);
    EXPECT_EQ(auras[0], aura) << "the slot keeps its effect";
    // Kind 4 works on the aura alone; scripts hear nothing of it.
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ProtocolEffectsTest, ANewSessionStartsWithoutTheAurasOfTheLastOne)
{
    localPlayer(5)->setPosition(m_pos);
    parse(B(stacks(1, 10)).raw(stacks(4, 4).bytes()));
    ASSERT_EQ(aurasOf(5).size(), 2u);
    // The first aura was added first, so index 1 is the second aura. It is kept to show that the
    // next session makes an effect of its own.
    const EffectPtr oldSecond = aurasOf(5)[1];
    // A new login: a new protocol, a new character, the map cleaned.
    g_map.clean();
    // What is known about the auras must end with the protocol. If it carried over, the ten for
    // player 8 would pass for a repeat and show nothing.
    renewProtocol();
    localPlayer(8)->setPosition(m_pos);
    parse(B(stacks(1, 10)).raw(stacks(4, 4).bytes()));
    const std::vector<EffectPtr> auras = aurasOf(8);
    ASSERT_EQ(auras.size(), 2u);
    EXPECT_EQ(auras[0]->getId(), 1004u);
    EXPECT_EQ(auras[1]->getId(), 881u);
    EXPECT_NE(auras[1], oldSecond);
    EXPECT_TRUE(aurasOf(5).empty());
}

TEST_F(ProtocolEffectsTest, AShortEffectMessageEndsTheMessageAndAddsNothing)
{
    // The cuts run from the lone opcode to a message without its last byte, the repeat count. Even
    // then nothing may appear, so all fields have to be read before an effect is added. A cut of 0
    // is left out because an empty message raises no error.
    const std::string whole = magicEffect(7).bytes();
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        m_log.clear();
        parse(whole.substr(0, cut));
        EXPECT_TRUE(m_log.contains("InputMessage eof reached")) << m_log.text();
        EXPECT_TRUE(effectIdsAt(m_pos).empty());
    }
}

TEST_F(ProtocolEffectsTest, WithoutALocalPlayerTheStacksRaiseTheirCallbackButNoAura)
{
    // Both auras need the local player as their carrier. The value is still reported for kind 1.
    parse(B(stacks(1, 10)).raw(stacks(4, 4).bytes()));
    EXPECT_TRUE(g_map.getAttachedEffects().empty());
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onWillOfFightStacksChange 10" }));
    // Once the player is there, ten stacks bring the aura.
    localPlayer(5)->setPosition(m_pos);
    // The ten that came without a player must not count as shown, or this one would be taken for a
    // repeat.
    parse(stacks(1, 10));
    EXPECT_EQ(aurasOf(5).size(), 1u);
}
