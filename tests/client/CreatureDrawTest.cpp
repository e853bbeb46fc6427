// Creature drawing through the recording painter: what is drawn where, in which colour and
// composition, for outfits, mounts, lights and the information over the map. The pictures and
// fonts are real (a GL context loads them); the geometry is read from the recorded draws.
#include "framework/core/Logger.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"

#include "client/Creature.h"
#include "client/FrameAtlas.h"
#include "client/LightView.h"
#include "client/Npc.h"

#include "CreatureDrawFixture.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Draw = RecordingPainter::Draw;
using Group = ThingDataWriter::Group;

// What the information drawing draws with a texture: the picture's file and where.
struct Placed {
    // The path tells the draws apart; find() compares it exactly, without an extension.
    std::string source;
    Rect dest;
    Rect src;
};

// A test writes and loads its thing data, prepares a creature, calls record() and then one of the
// creature's drawing methods. The result is read from draws() directly, or through placed() where
// only pictures count.
class CreatureDrawTest : public CreatureDrawFixture<GlTest> {
protected:
    void SetUp() override
    {
        CreatureDrawFixture<GlTest>::SetUp();
        // ASSERT in the base SetUp leaves only that function, so a failure there has to be asked
        // for here before the pictures and fonts are prepared.
        if (!m_things || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(writePictures());
        ASSERT_NO_FATAL_FAILURE(importFonts());
    }

    void TearDown() override
    {
        // The recording painter goes first, so that it puts the previous painter back while what
        // the base class set up still exists.
        m_painter.reset();
        CreatureDrawFixture<GlTest>::TearDown();
    }

    // Starts recording; g_painter is the recording painter until the test ends.
    RecordingPainter& record()
    {
        // The painter being replaced must put its own previous painter back first.
        m_painter.reset();
        // The reference handed out lasts until the next record() or the end of the test, so loops
        // take a new one for each case and start with no draws.
        m_painter = std::make_unique<RecordingPainter>();
        return *m_painter;
    }

    // Outfits used by most tests, all of one-tile frames of solid sprites: a plain one facing
    // four ways (1), one of two layers and two addons (2), a mount of two z-patterns with a
    // displacement (3), and a rider of two z-patterns (4).
    void loadOutfits()
    {
        // The frames can share one picture because the tests compare source rectangles in the
        // atlas, not pixels.
        const int base = m_things->solidSprite(ThingDrawFixture::Pixel { 200, 0, 0, 255 });
        // One pixel of each mask colour: red (body), green (legs), blue (feet), yellow (head).
        const int mask
            = m_things->sprite({ { 0, ThingDrawFixture::Pixel { 255, 0, 0, 255 } }, { 1, ThingDrawFixture::Pixel { 0, 255, 0, 255 } },
                { 2, ThingDrawFixture::Pixel { 0, 0, 255, 255 } }, { 3, ThingDrawFixture::Pixel { 255, 255, 0, 255 } } });
        // Type ids follow the order of the addCreature calls, starting at 1. A new outfit belongs
        // after the last one, or the ids used by the tests shift.
        Group plain;
        plain.patternX = 4;
        plain.sprites = std::vector<uint32_t>(4, uint32_t(base));
        m_things->addCreature(ThingDrawFixture::recordOf(plain));
        Group layered;
        layered.layers = 2;
        layered.patternX = 4;
        layered.patternY = 3;
        // Four directions by three y-patterns make 12 frames. The layer runs fastest, so the base
        // and its mask are pushed in turn, 24 sprites in all.
        for (int i = 0; i < 12; ++i) {
            layered.sprites.push_back(uint32_t(base));
            layered.sprites.push_back(uint32_t(mask));
        }
        m_things->addCreature(ThingDrawFixture::recordOf(layered));
        Group mount;
        mount.patternX = 4;
        mount.patternZ = 2;
        // Four directions by two z-patterns, 8 sprites. The rider below is a copy of this group
        // and differs only in its displacement.
        mount.sprites = std::vector<uint32_t>(8, uint32_t(base));
        // The last two numbers are the displacement, (6, 4) here and (2, 2) for the rider. They
        // differ so that a mix-up of the two shows in the mount test.
        m_things->addCreature(ThingDrawFixture::recordOf(mount, { ThingDataWriter::withTwoU16(24, 6, 4) }));
        Group rider = mount;
        m_things->addCreature(ThingDrawFixture::recordOf(rider, { ThingDataWriter::withTwoU16(24, 2, 2) }));
        ASSERT_NO_FATAL_FAILURE(m_things->load());
    }

    // The source rectangle ThingType::draw takes for a frame at scale 1.
    static Rect frame(int typeId, int layer, int x, int y, int z, int phase = 0, Kzn::FrameGroupType groupType = Kzn::FrameGroupIdle)
    {
        const FrameGroupPtr group = ThingDrawFixture::creature(typeId)->getFrameGroup(groupType);
        // Called for its effect, not its result: the rectangles of a phase are read only after its
        // texture has been asked for.
        group->getTexture(phase);
        // The layer may exceed the group's own count. The outfit test asks for layers 1 to 4 of a
        // group of two, because each of the four mask colours has a frame of its own.
        return group->framesRects()[phase][FrameAtlas::frameIndex(*group, layer, x, y, z)];
    }

    // Keeps the order of drawing, which some tests compare. Draws of another kind or without a
    // texture are left out.
    static std::vector<Placed> placed(const RecordingPainter& painter)
    {
        std::vector<Placed> out;
        for (const Draw& draw : painter.draws()) {
            if (draw.kind == RecordingPainter::Kind::TexturedRect && draw.texture)
                out.push_back({ draw.texture->getSource(), draw.dest, draw.src });
        }
        return out;
    }
    // Gives the first draw of that picture, or null when it was not drawn. The result points into
    // the vector passed in.
    static const Placed* find(const std::vector<Placed>& all, const std::string& source)
    {
        for (const Placed& p : all) {
            if (p.source == source)
                return &p;
        }
        return nullptr;
    }

    // Both sides are cut to whole pixels after scaling: (6, 4) at scale 2 is (12, 8).
    static Point scaledBy(const Point& point, float scale) { return Point(int(point.x * scale), int(point.y * scale)); }

    // Null until record() is called; while it is set, drawing goes to it through g_painter.
    std::unique_ptr<RecordingPainter> m_painter;
};

TEST_F(CreatureDrawTest, TheFrameGroupFollowsTheWalkTimerUnlessTheTypeAnimatesAlways)
{
    // Time moves only by advance(), so the phases below do not depend on how fast the test runs.
    ManualClock clock;
    g_game.enableFeature(Kzn::GameIdleAnimations);
    g_game.enableFeature(Kzn::GameEnhancedAnimations);
    const int sprite = m_things->solidSprite(ThingDrawFixture::Pixel { 0, 0, 255, 255 });
    ThingDataWriter::AnimatorRecord animator;
    // A byte of 0 marks an animator of its own time, which a restart puts back.
    animator.async = 0;
    // Two phases of 100 ms each, so 150 ms after a restart the second one shows.
    animator.durations = { { 100, 100 }, { 100, 100 } };
    Group idle;
    idle.phases = 2;
    idle.animator = animator;
    idle.sprites = { uint32_t(sprite), uint32_t(sprite) };
    // Three phases against the idle group's two, so the last walk phase, 2, cannot be mistaken for
    // an idle phase.
    Group walking;
    walking.type = 1;
    walking.phases = 3;
    walking.animator = ThingDataWriter::AnimatorRecord { 0, 0, 0, { { 100, 100 }, { 100, 100 }, { 100, 100 } } };
    walking.sprites = std::vector<uint32_t>(3, uint32_t(sprite));
    // A moving group with a single phase and no animator. It has no steps to show, and the last
    // case expects the idle group in its place even while the timer runs.
    Group still;
    still.type = 1;
    still.sprites = { uint32_t(sprite) };
    const auto withGroups = [](std::vector<Group> groups, std::vector<ThingDataWriter::Attribute> attributes = {}) {
        ThingDataWriter::Record record;
        // Counted before the move below, which leaves groups without its elements.
        record.groupCount = uint8_t(groups.size());
        record.groups = std::move(groups);
        record.attributes = std::move(attributes);
        return record;
    };
    // Type 1 has both groups, type 2 is the same with the flag for animating always, type 3 has
    // only the moving group and type 4 pairs the idle group with the single-phase one.
    m_things->addCreature(withGroups({ idle, walking }));
    m_things->addCreature(withGroups({ idle, walking }, { ThingDataWriter::flag(27) }));
    m_things->addCreature(withGroups({ walking }));
    m_things->addCreature(withGroups({ idle, still }));
    ASSERT_NO_FATAL_FAILURE(m_things->load());

    struct Case {
        const char* name;
        int type;
        bool timerRunning;
        int walkPhase;
        Kzn::FrameGroupType group;
        int phase;
    };
    // The walk phase counts only while the moving group is chosen by the timer. With three phases,
    // 7 is held at 2; standing on type 3 gives phase 0 although the walk phase is 2.
    const Case cases[] = {
        { "walking", 1, true, 1, Kzn::FrameGroupMoving, 1 },
        { "a walk phase past the last is the last", 1, true, 7, Kzn::FrameGroupMoving, 2 },
        { "standing", 1, false, 1, Kzn::FrameGroupIdle, 0 },
        { "animating always", 2, true, 1, Kzn::FrameGroupIdle, 0 },
        { "only a walking group, standing", 3, false, 2, Kzn::FrameGroupMoving, 0 },
        { "a walking group of one phase", 4, true, 0, Kzn::FrameGroupIdle, 0 },
    };
    // One creature serves all cases, since setWalkState replaces both the timer and the phase and
    // nothing carries over from the case before.
    const auto creature = monster();
    for (const Case& c : cases) {
        creature->setWalkState(c.timerRunning, c.walkPhase);
        const ThingTypePtr& type = ThingDrawFixture::creature(c.type);
        // The second argument asks for a restart of the animator; false leaves its time alone.
        const Creature::FramePhase chosen = creature->getCurrentFrameGroup(type.get(), false);
        EXPECT_EQ(chosen.frameGroup, type->getFrameGroup(c.group)) << c.name;
        EXPECT_EQ(chosen.phase, c.phase) << c.name;
    }
    // Without a type there is no group to choose, and the answer is a null group.
    EXPECT_EQ(creature->getCurrentFrameGroup(nullptr, false).frameGroup, nullptr);

    // The idle animator runs on the clock; a restart puts it back to its first phase.
    creature->setWalkState(false, 0);
    const ThingTypePtr& animated = ThingDrawFixture::creature(1);
    // Restarted here so that the 150 ms are counted from a known start: the first phase covers 0
    // to 100 ms, the second 100 to 200.
    creature->getCurrentFrameGroup(animated.get(), true);
    clock.advance(150);
    EXPECT_EQ(creature->getCurrentFrameGroup(animated.get(), false).phase, 1);
    // The clock has not moved since the line above; only the restart changes the phase from 1 to
    // 0.
    EXPECT_EQ(creature->getCurrentFrameGroup(animated.get(), true).phase, 0);
}

TEST_F(CreatureDrawTest, AnOutfitDrawsEachWornAddonWithItsColourMasksMultiplied)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    const auto creature = monster();
    Outfit outfit;
    outfit.setId(2);
    outfit.setHead(10);
    outfit.setBody(20);
    outfit.setLegs(30);
    outfit.setFeet(40);
    // A bit mask: 2 has just the second bit set, which wears addon 2 and leaves out addon 1.
    outfit.setAddons(2);
    creature->setOutfit(outfit);
    // Half gray is none of the mask colours' roles: it must tint the base layer alone, while the
    // masks keep the outfit's own four colours.
    creature->setOutfitColor(Color(0.5f, 0.5f, 0.5f, 1.0f), 0);

    RecordingPainter& painter = record();
    creature->internalDrawOutfit(false, Kzn::SouthWest, Point(100, 100), 1.0f);

    // Addon 1 (y-pattern 1) is not worn; addon 2 (y-pattern 2) is. SouthWest draws as West.
    struct Expected {
        int layer;
        int yPattern;
        Color color;
        Painter::CompositionMode mode;
    };
    const Painter::CompositionMode normal = Painter::CompositionMode::Normal;
    const Painter::CompositionMode multiply = Painter::CompositionMode::Multiply;
    std::vector<Expected> expected;
    // Y-pattern 0 is the outfit itself. Each worn pattern is finished, base and four masks, before
    // the next begins, because a multiplied mask colours what already lies under it.
    for (int y : { 0, 2 }) {
        expected.push_back({ 0, y, Color(0.5f, 0.5f, 0.5f, 1.0f), normal });
        // The head is multiplied first although its frame is layer 4; body, legs and feet follow
        // as 1, 2 and 3. The draws are compared by index, so this order is part of the test.
        expected.push_back({ 4, y, outfit.getHeadColor(), multiply });
        expected.push_back({ 1, y, outfit.getBodyColor(), multiply });
        expected.push_back({ 2, y, outfit.getLegsColor(), multiply });
        expected.push_back({ 3, y, outfit.getFeetColor(), multiply });
    }
    // Two patterns of five draws, 10 in all. The test has to stop here on a mismatch, or the loop
    // would read past the recorded draws.
    ASSERT_EQ(painter.draws().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Draw& draw = painter.draws()[i];
        EXPECT_EQ(draw.src, frame(2, expected[i].layer, Kzn::West, expected[i].yPattern, 0)) << i;
        EXPECT_EQ(draw.color, expected[i].color) << i;
        EXPECT_EQ(draw.compositionMode, expected[i].mode) << i;
        // Only the solid base is sure to start at the tile's corner. A mask colour is a single
        // pixel at its own place in the tile, so the corner of its draw is not checked.
        if (expected[i].layer == 0)
            EXPECT_EQ(draw.dest.topLeft(), Point(100, 100)) << i;
    }
    // Colour back to white and composition back to normal.
    EXPECT_EQ(g_painter->getColor(), Color());
    // A multiply mode left behind would darken whatever is drawn after the outfit.
    EXPECT_EQ(g_painter->getCompositionMode(), normal);
}

TEST_F(CreatureDrawTest, AMountIsDrawnBelowTheRiderWhoTakesItsSecondZPattern)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    const auto creature = monster();
    Outfit outfit;
    outfit.setId(4);
    outfit.setMount(3);
    creature->setOutfit(outfit);

    // The second scale shows that the displacements grow with the picture instead of staying at
    // their pixel values.
    for (const float scale : { 1.0f, 2.0f }) {
        const Point dest(200, 200);
        RecordingPainter& painter = record();
        creature->internalDrawOutfit(false, Kzn::East, dest, scale);
        ASSERT_EQ(painter.draws().size(), 2u) << scale;
        // The mount at dest less its displacement (6, 4), which its own draw takes off again;
        // the rider back by its own displacement (2, 2), which its draw takes off.
        const Point mountAt = dest - scaledBy(Point(6, 4), scale);
        // The rider's two steps cancel out, so the rider is drawn at mountAt. At scale 1 the mount
        // lands on (188, 192) and the rider on (194, 196); at scale 2 they land on (176, 184) and
        // (188, 192).
        const Point riderAt = mountAt + scaledBy(Point(2, 2), scale);
        EXPECT_EQ(painter.draws()[0].dest.topLeft(), mountAt - scaledBy(Point(6, 4), scale)) << scale;
        EXPECT_EQ(painter.draws()[1].dest.topLeft(), riderAt - scaledBy(Point(2, 2), scale)) << scale;
        // frame() gives rectangles for scale 1, so the sources can be compared only there.
        if (scale == 1.0f) {
            EXPECT_EQ(painter.draws()[0].src, frame(3, 0, Kzn::East, 0, 0));
            // The last argument is the z-pattern: 1 is the rider's mounted frame, 0 the one used
            // on foot.
            EXPECT_EQ(painter.draws()[1].src, frame(4, 0, Kzn::East, 0, 1));
        }
    }

    // A mount the thing data does not know draws nothing and leaves the rider on z-pattern 0.
    outfit.setMount(99);
    creature->setOutfit(outfit);
    RecordingPainter& painter = record();
    creature->internalDrawOutfit(false, Kzn::East, Point(200, 200), 1.0f);
    ASSERT_EQ(painter.draws().size(), 1u);
    EXPECT_EQ(painter.draws()[0].src, frame(4, 0, Kzn::East, 0, 0));
    // Only the rider's own displacement (2, 2) is taken off; the unknown mount moves nothing.
    EXPECT_EQ(painter.draws()[0].dest.topLeft(), Point(198, 198));
}

// The bar's pictures and the name's font by health, difficulty, bar style, a script's picture and
// the local player's vocation; bars of the normal style under dest (300, 300) start at
// (281, 298), those of the difficulty style 28 pixels higher at (273, 273).
TEST_F(CreatureDrawTest, TheBarAndNameFontFollowHealthDifficultyStyleAndThePlayersVocation)
{
    // One row sets the creature and the local player, then names the pictures, the fill's width
    // and the font that must follow.
    struct Case {
        const char* name;
        uint8_t health;
        // 0 takes the normal bar; any other value in the table takes the wider difficulty bar with
        // the level picture below it.
        uint8_t difficulty;
        // 0 colours the fill by health, 1 makes it gray, and 2 stands for a style without a fill.
        uint8_t barStyle;
        std::string customImage;
        int vocation;
        double level;
        // Matters for vocation 1 alone, where the purple bar also needs level 150 and health of at
        // most 40. The rows break one condition at a time: the flag off, level 149, health 41.
        bool purpleFlag;
        std::string empty;
        // An empty path says that no fill is drawn.
        std::string fill;
        // The health's share of the bar, cut to whole pixels: 85 % of 37 is 31.45, so 31; 90 % of
        // 53 is 47.7, so 47.
        int fillWidth;
        // Follows the fill only while health, difficulty or vocation picks the colour. With the
        // gray style, no fill or a script's picture the name is green at 50, although 40 and 59
        // are orange in the coloured style.
        std::string font;
    };
    const std::string normal = "/images/game/hpbar/normal/";
    const std::string hard = "/images/game/hpbar/difficulty/";
    // Limits are tested from both sides: 80 and 79 part green from yellow, 20 and 19 part light
    // red from red, and 30 and 31 part purple from light red for vocations 5 and 7.
    const Case cases[] = {
        { "85 is green", 85, 0, 0, "", 0, 100, false, normal + "empty", normal + "green", 31, "creature-name-font-green" },
        { "80 is green", 80, 0, 0, "", 0, 100, false, normal + "empty", normal + "green", 29, "creature-name-font-green" },
        { "79 is yellow", 79, 0, 0, "", 0, 100, false, normal + "empty", normal + "yellow", 29, "creature-name-font-yellow" },
        { "59 is orange", 59, 0, 0, "", 0, 100, false, normal + "empty", normal + "orange", 21, "creature-name-font-orange" },
        { "20 is light red", 20, 0, 0, "", 0, 100, false, normal + "empty", normal + "light_red", 7, "creature-name-font-lightred" },
        { "19 is red", 19, 0, 0, "", 0, 100, false, normal + "empty", normal + "red", 7, "creature-name-font-red" },
        { "difficulty 5 is advanced", 100, 5, 0, "", 0, 100, false, hard + "advanced_empty", hard + "advanced_full", 53,
            "creature-name-font-orange" },
        { "difficulty 2 keeps the colours", 90, 2, 0, "", 0, 100, false, hard + "empty", hard + "green", 47, "creature-name-font-green" },
        { "the gray style", 50, 0, 1, "", 0, 100, false, normal + "empty", normal + "gray", 18, "creature-name-font-green" },
        { "another style has no fill", 50, 0, 2, "", 0, 100, false, normal + "empty", "", 0, "creature-name-font-green" },
        { "a script's fill", 50, 0, 0, "/images/custom/fill", 0, 100, false, normal + "empty", "/images/custom/fill", 18,
            "creature-name-font-green" },
        { "vocation 5 below 31", 30, 0, 0, "", 5, 100, false, normal + "empty", normal + "purple_animated", 11,
            "creature-name-font-purple" },
        { "vocation 7 at 31", 31, 0, 0, "", 7, 100, false, normal + "empty", normal + "light_red", 11, "creature-name-font-lightred" },
        { "vocation 1 with the flag", 40, 0, 0, "", 1, 150, true, normal + "empty", normal + "purple_animated", 14,
            "creature-name-font-purple" },
        { "vocation 1 without the flag", 40, 0, 0, "", 1, 150, false, normal + "empty", normal + "orange", 14,
            "creature-name-font-orange" },
        { "vocation 1 below level 150", 40, 0, 0, "", 1, 149, true, normal + "empty", normal + "orange", 14, "creature-name-font-orange" },
        { "vocation 1 at 41", 41, 0, 0, "", 1, 150, true, normal + "empty", normal + "orange", 15, "creature-name-font-orange" },
    };
    for (const Case& c : cases) {
        // The vocation and level are the local player's, not those of the creature drawn, so the
        // same monster gets another bar for another player.
        const LocalPlayerPtr& player = localPlayer(c.level, c.vocation);
        player->setTenTimesDulvarPassive(c.purpleFlag);
        // A new creature per case, so that no font or picture of an earlier case can pass for this
        // one's.
        const auto creature = monster();
        creature->setHealthPercent(c.health);
        creature->setDifficulty(c.difficulty);
        creature->setHealthBarStyle(c.barStyle);
        creature->setCustomHpBarImage(c.customImage);
        RecordingPainter& painter = record();
        // The parent rectangle is far larger than the bar, so nothing is pushed inward and the
        // positions depend on the point alone.
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
        const std::vector<Placed> all = placed(painter);
        const bool difficult = c.difficulty != 0;
        const Point bar = difficult ? Point(273, 273) : Point(281, 298);
        const Size barSize = difficult ? Size(53, 9) : Size(37, 7);
        const Placed* empty = find(all, c.empty);
        ASSERT_NE(empty, nullptr) << c.name;
        EXPECT_EQ(empty->dest, Rect(bar, barSize)) << c.name;
        const Placed* fill = c.fill.empty() ? nullptr : find(all, c.fill);
        if (c.fill.empty()) {
            // The normal bar's back is all that is left. The name was asked for too, but its text
            // is not among the placed pictures.
            EXPECT_EQ(all.size(), difficult ? 3u : 1u) << c.name;
        } else {
            ASSERT_NE(fill, nullptr) << c.name;
            EXPECT_EQ(fill->dest, Rect(bar, Size(c.fillWidth, barSize.height()))) << c.name;
            // The source is as wide as the target, so the fill is cropped and not squeezed. For
            // the animated picture the top of 0 also means its first frame.
            EXPECT_EQ(fill->src, Rect(0, 0, c.fillWidth, barSize.height())) << c.name;
        }
        const Placed* overlay = find(all, "/images/game/hpbar/difficulty/difficulty_levels");
        if (difficult) {
            ASSERT_NE(overlay, nullptr) << c.name;
            // The level picture holds rows 14 pixels high with the higher levels on top:
            // difficulty 5 starts at 42, difficulty 2 at 84.
            const int row = (8 - c.difficulty) * 14;
            // Rect counts both corners as inside, so this is 51 by 14, the size of a row, and
            // begins right under the 9-pixel bar.
            EXPECT_EQ(overlay->dest, Rect(bar + Point(1, 9), bar + Point(51, 22))) << c.name;
            EXPECT_EQ(overlay->src, Rect(Point(0, row), Point(50, row + 13))) << c.name;
        } else {
            EXPECT_EQ(overlay, nullptr) << c.name;
        }
        ASSERT_TRUE(creature->getNameText().getFont()) << c.name;
        EXPECT_EQ(creature->getNameText().getFont()->getName(), c.font) << c.name;
        // The colours are in the pictures, so the draws must leave the painter's plain white in
        // place; a tint would change them.
        for (const Draw& draw : painter.draws())
            EXPECT_EQ(draw.color, Color()) << c.name;
    }
}

// The animated purple fill shows its next frame every 70 ms while the vocation-1 rule holds, and
// its first frame otherwise.
TEST_F(CreatureDrawTest, ThePurpleBarOfVocationOneAdvancesEvery70Milliseconds)
{
    ManualClock clock;
    // Level 200, the flag and a health of 30 meet all conditions of the vocation-1 rule, so the
    // purple fill is in use from the first draw.
    const LocalPlayerPtr& player = localPlayer(200, 1);
    player->setTenTimesDulvarPassive(true);
    const auto creature = monster();
    creature->setHealthPercent(30);
    const auto frameShown = [&] {
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars);
        const Placed* fill = find(placed(painter), "/images/game/hpbar/normal/purple_animated");
        return fill ? fill->src.top() / 7 : -1;
    };
    std::vector<int> frames;
    // Steps of half a frame's time, so each frame has to be seen twice: a bar that moved on every
    // draw would fail.
    for (int i = 0; i < 12; ++i) {
        frames.push_back(frameShown());
        clock.advance(35);
    }
    // Draws at 0 and 35 ms show frame 0, those at 70 and 105 ms frame 1, and the last two, at 350
    // and 385 ms, frame 5.
    EXPECT_EQ(frames, (std::vector<int> { 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5 }));
    EXPECT_EQ(creature->getBarFrame(), 5);
    // Ten draws, one frame each, go once round the picture. The first comes 140 ms after the last
    // change and still counts as one frame, so a draw moves the bar on by one at most, however
    // long the gap.
    for (int i = 0; i < 10; ++i) {
        clock.advance(70);
        frameShown();
    }
    EXPECT_EQ(creature->getBarFrame(), 5) << "ten frames later the bar is where it was";

    // Vocation 5 draws the same picture, still.
    player->setVocation(5);
    // Long enough for the next frame to be due, so a 0 shows that the picture stands still. The
    // bar had stopped at frame 5, which must not show through either.
    clock.advance(70);
    EXPECT_EQ(frameShown(), 0);
    clock.advance(70);
    EXPECT_EQ(frameShown(), 0);
}

// Health 70 with a barrier of 50 would run 20 % past the bar: the barrier starts further left
// by floor(20 x 37 / 100) = 7 pixels; a barrier that fits starts right after the fill.
TEST_F(CreatureDrawTest, TheBarrierStartsAfterTheFillAndIsKeptInsideTheBar)
{
    // The fill depends on the local player, so one has to exist before anything is drawn.
    localPlayer();
    struct Case {
        uint8_t health;
        uint8_t barrier;
        // The bar's left edge plus the fill, less what would run over. For 70 and 50 that is 281 +
        // 25 - 7 = 299, and with a width of 18 the barrier ends at 317, inside the bar's end at
        // 318.
        int start;
        // The barrier's own share of 37 pixels, not shortened when it has to overlap: 100 beside
        // full health covers the whole bar. At health 1 the fill is 0 pixels wide and the barrier
        // starts at the edge.
        int width;
    };
    // The bar starts at x 281; the fill is (int)(health x 0.37) wide.
    const Case cases[] = {
        { 70, 50, 281 + 25 - 7, 18 },
        { 50, 30, 281 + 18, 11 },
        { 100, 100, 281 + 0, 37 },
        { 1, 10, 281 + 0, 3 },
    };
    for (const Case& c : cases) {
        const auto creature = monster();
        creature->setHealthPercent(c.health);
        creature->setBarrier(c.barrier);
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars);
        const std::vector<Placed> all = placed(painter);
        // back() on an empty vector is undefined, so the test stops here when nothing was drawn.
        ASSERT_FALSE(all.empty());
        // The barrier comes last, so that it lies over the fill where the two overlap.
        EXPECT_EQ(all.back().source, "/images/game/hpbar/normal/gray") << int(c.health);
        EXPECT_EQ(all.back().dest, Rect(c.start, 298, c.width, 7)) << int(c.health) << " + " << int(c.barrier);
    }
}

// Marks around the bar's back (286, 300) to (312, 303), moved by 2 and 5 for a creature with a
// difficulty; the PvP icon and the crown beside the name, the disconnected mark below the
// icon's place, the interaction picture centred over the name.
TEST_F(CreatureDrawTest, MarksStandAroundTheBarAndTheName)
{
    localPlayer();
    // The second round repeats all marks for the difficulty bar, whose back is higher up.
    for (const uint8_t difficulty : { uint8_t(0), uint8_t(3) }) {
        const auto creature = monster(7, "Rotworm");
        creature->setDifficulty(difficulty);
        creature->setSkull(1);
        creature->setSkullTexture("/images/marks/skull");
        creature->setShield(2);
        creature->setShieldTexture("/images/marks/shield", "false");
        creature->setEmblem(3);
        creature->setEmblemTexture("/images/marks/emblem");
        creature->setIcon(4);
        creature->setIconTexture("/images/marks/icon");
        creature->setPvpRank(1);
        creature->setPvpIconTexture("/images/marks/pvp");
        creature->setRankedCrown(1);
        creature->setCrownTexture("/images/marks/crown");
        creature->setDisconnected(true);
        // The text is a file name: it selects the picture of that name in the interaction folder.
        creature->setMonsterText("talk");
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
        const std::vector<Placed> all = placed(painter);

        const int lift = difficulty != 0 ? 28 : 0;
        // Only the shield and the emblem take this shift; the skull and the icon follow the back
        // without it.
        const int dx = difficulty != 0 ? 2 : 0;
        const int dy = difficulty != 0 ? 5 : 0;
        // Both edges are inside, so right() is 312 and not 313, and the emblem's place is counted
        // from there: 312 + 11 = 323 without a difficulty.
        const Rect back(286, 300 - lift, 27, 4);
        const Size name = creature->getNameText().getTextSize();
        // A width of 0 would put the marks on both sides of the name in one place and let wrong
        // offsets pass.
        ASSERT_GT(name.width(), 0);
        // Halved as a floating-point number and cut afterwards: a width of 41 gives 300 - 20.5 =
        // 279.5, so 279. Halving as an int would give 280.
        const Point nameAt(int(300 - name.width() / 2.0), 300 - lift - 17);
        struct Mark {
            const char* source;
            Point at;
            Size size;
        };
        // The shield stands at 13 because a skull already takes 24. Without a difficulty it lands
        // on (299, 307); with one, on (301, 284), from the back's top at 272 plus 5 and 7.
        const Mark marks[] = {
            { "/images/marks/skull", Point(back.left() + 24, back.top() + 8), Size(11, 11) },
            { "/images/marks/shield", Point(back.left() + dx + 13, back.top() + dy + 7), Size(11, 11) },
            { "/images/marks/emblem", Point(back.right() + 11 + dx, back.top() + dy + 7), Size(11, 11) },
            { "/images/marks/icon", Point(back.left() + 25, back.top() + 5), Size(9, 9) },
            { "/images/marks/pvp", Point(nameAt.x + name.width() + 5, nameAt.y), Size(8, 8) },
            { "/images/marks/crown", Point(nameAt.x - 12 - 3, nameAt.y - 1), Size(12, 10) },
            { "/images/game/disconnected", Point(nameAt.x + name.width() + 5, nameAt.y + 16), Size(6, 6) },
            { "/images/game/interaction/talk", Point(nameAt.x + name.width() / 2 - 5, nameAt.y - 8), Size(10, 8) },
        };
        // Looked up by path, so the order in which the marks are drawn is left open here.
        for (const Mark& mark : marks) {
            const Placed* p = find(all, mark.source);
            ASSERT_NE(p, nullptr) << mark.source << " difficulty " << int(difficulty);
            EXPECT_EQ(p->dest, Rect(mark.at, mark.size)) << mark.source << " difficulty " << int(difficulty);
        }
    }
}

// Without a skull the shield stands at 24; without DrawBars there is no emblem; with the names
// hidden by the server or by the flags, no PvP icon and no crown; the shield-blink picture is
// never drawn.
TEST_F(CreatureDrawTest, MarksFollowTheirConditions)
{
    localPlayer();
    // No skull is set, which frees its place for the shield.
    const auto creature = monster();
    creature->setShield(2);
    // The second picture is an existing one, so if it were ever drawn it would appear in the
    // recorded list.
    creature->setShieldTexture("/images/marks/shield", "/images/marks/icon");
    creature->setEmblem(3);
    creature->setEmblemTexture("/images/marks/emblem");
    creature->setPvpRank(1);
    creature->setPvpIconTexture("/images/marks/pvp");
    creature->setRankedCrown(1);
    creature->setCrownTexture("/images/marks/crown");
    struct Case {
        const char* name;
        int flags;
        // 1 is the server's wish to hide the name; it wins over DrawNames in the flags.
        uint8_t hideNames;
        // The whole list in drawing order, so an extra, a missing or a moved picture fails the
        // case.
        std::vector<std::string> drawn;
    };
    // The shield is in every row because it depends on no flag, while the emblem goes with the
    // bars and the PvP icon and crown go with the name.
    const Case cases[] = {
        { "bars and names", Kzn::DrawBars | Kzn::DrawNames, 0,
            { "/images/game/hpbar/normal/empty", "/images/game/hpbar/normal/green", "/images/marks/pvp", "/images/marks/crown",
                "/images/marks/shield", "/images/marks/emblem" } },
        { "names hidden", Kzn::DrawBars | Kzn::DrawNames, 1,
            { "/images/game/hpbar/normal/empty", "/images/game/hpbar/normal/green", "/images/marks/shield", "/images/marks/emblem" } },
        { "names only", Kzn::DrawNames, 0, { "/images/marks/pvp", "/images/marks/crown", "/images/marks/shield" } },
        { "nothing asked", 0, 0, { "/images/marks/shield" } },
    };
    for (const Case& c : cases) {
        // Set for every case, since the creature is shared and the 1 of the second case would
        // otherwise stay for those after it.
        creature->setHideNames(c.hideNames);
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), c.flags);
        std::vector<std::string> drawn;
        for (const Placed& p : placed(painter))
            drawn.push_back(p.source);
        EXPECT_EQ(drawn, c.drawn) << c.name;
        const Placed* shield = find(placed(painter), "/images/marks/shield");
        ASSERT_NE(shield, nullptr);
        EXPECT_EQ(shield->dest.topLeft(), Point(286 + 24, 300 + 7)) << c.name;
    }
}

// A name at the top of the parent rectangle stays inside it and the bar's back follows 12
// pixels below it; a bar at the bottom takes the name 12 pixels above it.
TEST_F(CreatureDrawTest, NameAndBarStayInsideTheParentRectangle)
{
    localPlayer();
    const auto creature = monster(7, "Rotworm");
    // The icon and the skull serve as probes. Neither the name's text nor the bar shows up among
    // the pictures here, so their places are worked out from the marks that hang on them.
    creature->setPvpRank(1);
    creature->setPvpIconTexture("/images/marks/pvp");
    creature->setSkull(1);
    creature->setSkullTexture("/images/marks/skull");
    const Size name = creature->getNameText().getTextSize();
    struct Case {
        const char* name;
        Point dest;
        Rect parent;
        Point nameAt;
        Point backAt;
    };
    // Normally the name is 17 above the back. At y 5 that would be -12, so it is held at 0 and the
    // back goes to 12. At x 3 the back would start at -11 and is held at 0. At y 598 the 4-pixel
    // back would pass 600, so it moves up to 596 and the name to 584.
    const Case cases[] = {
        { "in the middle", Point(300, 300), Rect(0, 0, 800, 600), Point(int(300 - name.width() / 2.0), 283), Point(286, 300) },
        { "at the top", Point(300, 5), Rect(0, 0, 800, 600), Point(int(300 - name.width() / 2.0), 0), Point(286, 12) },
        { "at the left", Point(3, 300), Rect(0, 0, 800, 600), Point(0, 283), Point(0, 300) },
        { "at the bottom", Point(300, 598), Rect(0, 0, 800, 600), Point(int(300 - name.width() / 2.0), 596 - 12), Point(286, 596) },
    };
    for (const Case& c : cases) {
        RecordingPainter& painter = record();
        // Only names are asked for: the back's place must be worked out even when no bar is drawn,
        // because the skull depends on it.
        creature->drawInformation(c.dest, false, c.parent, Kzn::DrawNames);
        const std::vector<Placed> all = placed(painter);
        const Placed* pvp = find(all, "/images/marks/pvp");
        const Placed* skull = find(all, "/images/marks/skull");
        ASSERT_NE(pvp, nullptr) << c.name;
        ASSERT_NE(skull, nullptr) << c.name;
        EXPECT_EQ(pvp->dest.topLeft(), Point(c.nameAt.x + name.width() + 5, c.nameAt.y)) << c.name;
        EXPECT_EQ(skull->dest.topLeft(), c.backAt + Point(24, 8)) << c.name;
    }
}

// The server names the interaction picture: only 1 to 64 letters, digits, "_" and "-" make a
// path; any other name draws nothing and is logged once per creature.
TEST_F(CreatureDrawTest, RefusesInteractionNamesThatAreNoPlainFileName)
{
    localPlayer();
    // Each name breaks the rule in its own way: path signs, a dot, a space, one letter too many, a
    // zero byte, a letter outside ASCII. The zero byte needs the explicit length of 5; without it
    // the string would end at "ta", which is a valid name.
    const std::string refused[] = {
        "../talk",
        "/images/game/interaction/talk",
        "talk.png",
        "ta lk",
        std::string(65, 'a'),
        std::string("ta\0lk", 5),
        "t\xc3\xa4lk",
        "..",
    };
    for (const std::string& name : refused) {
        // A new creature for each name, because the log line is given once per creature and a
        // shared one would stay silent after the first.
        const auto creature = monster();
        creature->setMonsterText(name);
        LogCapture log;
        RecordingPainter& painter = record();
        // Three draws stand for three frames on screen; a refusal logged on each would give three
        // lines instead of one.
        for (int frame = 0; frame < 3; ++frame)
            creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), 0);
        // No flags and no marks are set, so the interaction picture is the only one that could
        // appear.
        EXPECT_TRUE(placed(painter).empty()) << name;
        int lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find("interaction picture") != std::string::npos ? 1 : 0;
        EXPECT_EQ(lines, 1) << name;
        // The name has to be refused before it becomes a path; a failed load would leave this
        // message.
        EXPECT_FALSE(log.contains("Unable to load texture")) << "no file was looked up for " << name;
    }
    // The accepted side of the limits: 64 letters is the longest name allowed, and the last one
    // mixes both cases, a digit, "-" and "_".
    for (const std::string& name : { std::string("talk"), std::string(64, 'b'), std::string("a-b_C9") }) {
        const auto creature = monster();
        creature->setMonsterText(name);
        LogCapture log;
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), 0);
        // The absence of a refusal is what counts here; a missing file is another matter and may
        // be logged in its own words.
        EXPECT_FALSE(log.contains("interaction picture")) << name;
        // Only "talk" has a picture; the others are looked up and missing.
        EXPECT_EQ(placed(painter).size(), name == "talk" ? 1u : 0u) << name;
    }
}

} // namespace
