// Creature drawing through the recording painter: what is drawn where, in which colour and
// composition, for outfits, mounts, lights and the information over the map. The pictures and
// fonts are real (a GL context loads them); the geometry is read from the recorded draws.
#include "framework/core/Logger.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"

#include "client/things/FrameAtlas.h"
#include "client/things/GameConfig.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/objects/CreatureDrawFixture.h"
#include "client/objects/Effect.h"
#include "client/objects/LightView.h"
#include "client/objects/Npc.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Draw = RecordingPainter::Draw;
using Group = ThingDataWriter::Group;

// What the information drawing draws with a texture: the picture's file and where.
struct Placed {
    std::string source;
    Rect dest;
    Rect src;
};

class CreatureDrawTest : public CreatureDrawFixture<GlTest> {
protected:
    void SetUp() override
    {
        CreatureDrawFixture<GlTest>::SetUp();
        if (!m_things || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(writePictures());
        ASSERT_NO_FATAL_FAILURE(importFonts());
    }

    void TearDown() override
    {
        m_painter.reset();
        CreatureDrawFixture<GlTest>::TearDown();
    }

    // Starts recording; g_painter is the recording painter until the test ends.
    RecordingPainter& record()
    {
        // The painter being replaced must put its own previous painter back first.
        m_painter.reset();
        m_painter = std::make_unique<RecordingPainter>();
        return *m_painter;
    }

    // Outfits used by most tests, all of one-tile frames of solid sprites: a plain one facing
    // four ways (1), one of two layers and two addons (2), a mount of two z-patterns with a
    // displacement (3), and a rider of two z-patterns (4).
    // Ids past 4 up to lastId are more of the plain outfit.
    void loadOutfits(int lastId = 4)
    {
        const int base = m_things->solidSprite(ThingDrawFixture::Pixel { 200, 0, 0, 255 });
        // One pixel of each mask colour: red (body), green (legs), blue (feet), yellow (head).
        const int mask
            = m_things->sprite({ { 0, ThingDrawFixture::Pixel { 255, 0, 0, 255 } }, { 1, ThingDrawFixture::Pixel { 0, 255, 0, 255 } },
                { 2, ThingDrawFixture::Pixel { 0, 0, 255, 255 } }, { 3, ThingDrawFixture::Pixel { 255, 255, 0, 255 } } });
        Group plain;
        plain.patternX = 4;
        plain.sprites = std::vector<uint32_t>(4, uint32_t(base));
        m_things->addCreature(ThingDrawFixture::recordOf(plain));
        Group layered;
        layered.layers = 2;
        layered.patternX = 4;
        layered.patternY = 3;
        for (int i = 0; i < 12; ++i) {
            layered.sprites.push_back(uint32_t(base));
            layered.sprites.push_back(uint32_t(mask));
        }
        m_things->addCreature(ThingDrawFixture::recordOf(layered));
        Group mount;
        mount.patternX = 4;
        mount.patternZ = 2;
        mount.sprites = std::vector<uint32_t>(8, uint32_t(base));
        m_things->addCreature(ThingDrawFixture::recordOf(mount, { ThingDataWriter::withTwoU16(24, 6, 4) }));
        Group rider = mount;
        m_things->addCreature(ThingDrawFixture::recordOf(rider, { ThingDataWriter::withTwoU16(24, 2, 2) }));
        for (int id = 5; id <= lastId; ++id)
            m_things->addCreature(ThingDrawFixture::recordOf(plain));
        ASSERT_NO_FATAL_FAILURE(m_things->load());
    }

    // The source rectangle ThingType::draw takes for a frame at scale 1.
    static Rect frame(int typeId, int layer, int x, int y, int z, int phase = 0, Kzn::FrameGroupType groupType = Kzn::FrameGroupIdle)
    {
        const FrameGroupPtr group = ThingDrawFixture::creature(typeId)->getFrameGroup(groupType);
        group->getTexture(phase);
        return group->framesRects()[phase][FrameAtlas::frameIndex(*group, layer, x, y, z)];
    }

    static std::vector<Placed> placed(const RecordingPainter& painter)
    {
        std::vector<Placed> out;
        for (const Draw& draw : painter.draws()) {
            if (draw.kind == RecordingPainter::Kind::TexturedRect && draw.texture)
                out.push_back({ draw.texture->getSource(), draw.dest, draw.src });
        }
        return out;
    }
    static const Placed* find(const std::vector<Placed>& all, const std::string& source)
    {
        for (const Placed& p : all) {
            if (p.source == source)
                return &p;
        }
        return nullptr;
    }

    static Point scaledBy(const Point& point, float scale) { return Point(int(point.x * scale), int(point.y * scale)); }

    std::unique_ptr<RecordingPainter> m_painter;
};

TEST_F(CreatureDrawTest, TheFrameGroupFollowsTheWalkTimerUnlessTheTypeAnimatesAlways)
{
    ManualClock clock;
    g_gameConfig.enableFeature(Kzn::GameIdleAnimations);
    g_gameConfig.enableFeature(Kzn::GameEnhancedAnimations);
    const int sprite = m_things->solidSprite(ThingDrawFixture::Pixel { 0, 0, 255, 255 });
    ThingDataWriter::AnimatorRecord animator;
    // A byte of 0 marks an animator of its own time, which a restart puts back.
    animator.async = 0;
    animator.durations = { { 100, 100 }, { 100, 100 } };
    Group idle;
    idle.phases = 2;
    idle.animator = animator;
    idle.sprites = { uint32_t(sprite), uint32_t(sprite) };
    Group walking;
    walking.type = 1;
    walking.phases = 3;
    walking.animator = ThingDataWriter::AnimatorRecord { 0, 0, 0, { { 100, 100 }, { 100, 100 }, { 100, 100 } } };
    walking.sprites = std::vector<uint32_t>(3, uint32_t(sprite));
    Group still;
    still.type = 1;
    still.sprites = { uint32_t(sprite) };
    const auto withGroups = [](std::vector<Group> groups, std::vector<ThingDataWriter::Attribute> attributes = {}) {
        ThingDataWriter::Record record;
        record.groupCount = uint8_t(groups.size());
        record.groups = std::move(groups);
        record.attributes = std::move(attributes);
        return record;
    };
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
    const Case cases[] = {
        { "walking", 1, true, 1, Kzn::FrameGroupMoving, 1 },
        { "a walk phase past the last is the last", 1, true, 7, Kzn::FrameGroupMoving, 2 },
        { "standing", 1, false, 1, Kzn::FrameGroupIdle, 0 },
        { "animating always", 2, true, 1, Kzn::FrameGroupIdle, 0 },
        { "only a walking group, standing", 3, false, 2, Kzn::FrameGroupMoving, 0 },
        { "a walking group of one phase", 4, true, 0, Kzn::FrameGroupIdle, 0 },
    };
    const auto creature = monster();
    for (const Case& c : cases) {
        creature->setWalkState(c.timerRunning, c.walkPhase);
        const ThingTypePtr& type = ThingDrawFixture::creature(c.type);
        const Creature::FramePhase chosen = creature->getCurrentFrameGroup(type.get(), false);
        EXPECT_EQ(chosen.frameGroup, type->getFrameGroup(c.group)) << c.name;
        EXPECT_EQ(chosen.phase, c.phase) << c.name;
    }
    EXPECT_EQ(creature->getCurrentFrameGroup(nullptr, false).frameGroup, nullptr);

    // The idle animator runs on the clock; a restart puts it back to its first phase.
    creature->setWalkState(false, 0);
    const ThingTypePtr& animated = ThingDrawFixture::creature(1);
    creature->getCurrentFrameGroup(animated.get(), true);
    clock.advance(150);
    EXPECT_EQ(creature->getCurrentFrameGroup(animated.get(), false).phase, 1);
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
    outfit.setAddons(2);
    creature->setOutfit(outfit);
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
    for (int y : { 0, 2 }) {
        expected.push_back({ 0, y, Color(0.5f, 0.5f, 0.5f, 1.0f), normal });
        expected.push_back({ 4, y, outfit.getHeadColor(), multiply });
        expected.push_back({ 1, y, outfit.getBodyColor(), multiply });
        expected.push_back({ 2, y, outfit.getLegsColor(), multiply });
        expected.push_back({ 3, y, outfit.getFeetColor(), multiply });
    }
    ASSERT_EQ(painter.draws().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Draw& draw = painter.draws()[i];
        EXPECT_EQ(draw.src, frame(2, expected[i].layer, Kzn::West, expected[i].yPattern, 0)) << i;
        EXPECT_EQ(draw.color, expected[i].color) << i;
        EXPECT_EQ(draw.compositionMode, expected[i].mode) << i;
        if (expected[i].layer == 0) {
            EXPECT_EQ(draw.dest.topLeft(), Point(100, 100)) << i;
        }
    }
    // Colour back to white and composition back to normal.
    EXPECT_EQ(g_painter->getColor(), Color());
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

    for (const float scale : { 1.0f, 2.0f }) {
        const Point dest(200, 200);
        RecordingPainter& painter = record();
        creature->internalDrawOutfit(false, Kzn::East, dest, scale);
        ASSERT_EQ(painter.draws().size(), 2u) << scale;
        // The mount at dest less its displacement (6, 4), which its own draw takes off again;
        // the rider back by its own displacement (2, 2), which its draw takes off.
        const Point mountAt = dest - scaledBy(Point(6, 4), scale);
        const Point riderAt = mountAt + scaledBy(Point(2, 2), scale);
        EXPECT_EQ(painter.draws()[0].dest.topLeft(), mountAt - scaledBy(Point(6, 4), scale)) << scale;
        EXPECT_EQ(painter.draws()[1].dest.topLeft(), riderAt - scaledBy(Point(2, 2), scale)) << scale;
        if (scale == 1.0f) {
            EXPECT_EQ(painter.draws()[0].src, frame(3, 0, Kzn::East, 0, 0));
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
    EXPECT_EQ(painter.draws()[0].dest.topLeft(), Point(198, 198));
}

// The bar's pictures and the name's font by health, difficulty, bar style, a script's picture and
// the local player's vocation; bars of the normal style under dest (300, 300) start at
// (281, 298), those of the difficulty style 28 pixels higher at (273, 273).
TEST_F(CreatureDrawTest, TheBarAndNameFontFollowHealthDifficultyStyleAndThePlayersVocation)
{
    struct Case {
        const char* name;
        uint8_t health;
        uint8_t difficulty;
        uint8_t barStyle;
        std::string customImage;
        int vocation;
        double level;
        bool purpleFlag;
        std::string empty;
        std::string fill;
        int fillWidth;
        std::string font;
    };
    const std::string normal = "/images/game/hpbar/normal/";
    const std::string hard = "/images/game/hpbar/difficulty/";
    const Case cases[] = {
        { "85 is green", 85, 0, 0, "", 0, 100, false, normal + "empty", normal + "green", 31, "creature-name-font-green" },
        { "80 is green", 80, 0, 0, "", 0, 100, false, normal + "empty", normal + "green", 29, "creature-name-font-green" },
        { "past 100 fills the bar only", 150, 0, 0, "", 0, 100, false, normal + "empty", normal + "green", 37, "creature-name-font-green" },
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
        const LocalPlayerPtr& player = localPlayer(c.level, c.vocation);
        player->setTenTimesDulvarPassive(c.purpleFlag);
        const auto creature = monster();
        creature->setHealthPercent(c.health);
        creature->setDifficulty(c.difficulty);
        creature->setHealthBarStyle(c.barStyle);
        creature->setCustomHpBarImage(c.customImage);
        RecordingPainter& painter = record();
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
            EXPECT_EQ(all.size(), difficult ? 3u : 1u) << c.name;
        } else {
            ASSERT_NE(fill, nullptr) << c.name;
            EXPECT_EQ(fill->dest, Rect(bar, Size(c.fillWidth, barSize.height()))) << c.name;
            EXPECT_EQ(fill->src, Rect(0, 0, c.fillWidth, barSize.height())) << c.name;
        }
        const Placed* overlay = find(all, "/images/game/hpbar/difficulty/difficulty_levels");
        if (difficult) {
            ASSERT_NE(overlay, nullptr) << c.name;
            const int row = (8 - c.difficulty) * 14;
            EXPECT_EQ(overlay->dest, Rect(bar + Point(1, 9), bar + Point(51, 22))) << c.name;
            EXPECT_EQ(overlay->src, Rect(Point(0, row), Point(50, row + 13))) << c.name;
        } else {
            EXPECT_EQ(overlay, nullptr) << c.name;
        }
        ASSERT_TRUE(creature->getNameText().getFont()) << c.name;
        EXPECT_EQ(creature->getNameText().getFont()->getName(), c.font) << c.name;
        for (const Draw& draw : painter.draws())
            EXPECT_EQ(draw.color, Color()) << c.name;
    }
}

// The animated purple fill shows its next frame every 70 ms while the vocation-1 rule holds, and
// its first frame otherwise.
TEST_F(CreatureDrawTest, ThePurpleBarOfVocationOneAdvancesEvery70Milliseconds)
{
    ManualClock clock;
    const LocalPlayerPtr& player = localPlayer(200, 1);
    player->setTenTimesDulvarPassive(true);
    const auto creature = monster();
    creature->setHealthPercent(30);
    const auto frameShown = [&] {
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars);
        const std::vector<Placed> drawn = placed(painter);
        const Placed* fill = find(drawn, "/images/game/hpbar/normal/purple_animated");
        return fill ? fill->src.top() / 7 : -1;
    };
    std::vector<int> frames;
    for (int i = 0; i < 12; ++i) {
        frames.push_back(frameShown());
        clock.advance(35);
    }
    EXPECT_EQ(frames, (std::vector<int> { 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5 }));
    EXPECT_EQ(creature->getBarFrame(), 5);
    for (int i = 0; i < 10; ++i) {
        clock.advance(70);
        frameShown();
    }
    EXPECT_EQ(creature->getBarFrame(), 5) << "ten frames later the bar is where it was";

    // Vocation 5 draws the same picture, still.
    player->setVocation(5);
    clock.advance(70);
    EXPECT_EQ(frameShown(), 0);
    clock.advance(70);
    EXPECT_EQ(frameShown(), 0);
}

// Health 70 with a barrier of 50 would run 20 % past the bar: the barrier starts further left
// by floor(20 x 37 / 100) = 7 pixels; a barrier that fits starts right after the fill.
TEST_F(CreatureDrawTest, TheBarrierStartsAfterTheFillAndIsKeptInsideTheBar)
{
    localPlayer();
    struct Case {
        uint8_t health;
        uint8_t barrier;
        int start;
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
        ASSERT_FALSE(all.empty());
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
        creature->setMonsterText("talk");
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
        const std::vector<Placed> all = placed(painter);

        const int lift = difficulty != 0 ? 28 : 0;
        const int dx = difficulty != 0 ? 2 : 0;
        const int dy = difficulty != 0 ? 5 : 0;
        const Rect back(286, 300 - lift, 27, 4);
        const Size name = creature->getNameText().getTextSize();
        ASSERT_GT(name.width(), 0);
        const Point nameAt(int(300 - name.width() / 2.0), 300 - lift - 17);
        struct Mark {
            const char* source;
            Point at;
            Size size;
        };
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
    const auto creature = monster();
    creature->setShield(2);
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
        uint8_t hideNames;
        std::vector<std::string> drawn;
    };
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
        creature->setHideNames(c.hideNames);
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), c.flags);
        const std::vector<Placed> all = placed(painter);
        std::vector<std::string> drawn;
        for (const Placed& p : all)
            drawn.push_back(p.source);
        EXPECT_EQ(drawn, c.drawn) << c.name;
        const Placed* shield = find(all, "/images/marks/shield");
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
    const Case cases[] = {
        { "in the middle", Point(300, 300), Rect(0, 0, 800, 600), Point(int(300 - name.width() / 2.0), 283), Point(286, 300) },
        { "at the top", Point(300, 5), Rect(0, 0, 800, 600), Point(int(300 - name.width() / 2.0), 0), Point(286, 12) },
        { "at the left", Point(3, 300), Rect(0, 0, 800, 600), Point(0, 283), Point(0, 300) },
        { "at the bottom", Point(300, 598), Rect(0, 0, 800, 600), Point(int(300 - name.width() / 2.0), 596 - 12), Point(286, 596) },
    };
    for (const Case& c : cases) {
        RecordingPainter& painter = record();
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
        const auto creature = monster();
        creature->setMonsterText(name);
        LogCapture log;
        RecordingPainter& painter = record();
        for (int frame = 0; frame < 3; ++frame)
            creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), 0);
        EXPECT_TRUE(placed(painter).empty()) << name;
        int lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find("interaction picture") != std::string::npos ? 1 : 0;
        EXPECT_EQ(lines, 1) << name;
        EXPECT_FALSE(log.contains("Unable to load texture")) << "no file was looked up for " << name;
    }
    for (const std::string& name : { std::string("talk"), std::string(64, 'b'), std::string("a-b_C9") }) {
        const auto creature = monster();
        creature->setMonsterText(name);
        LogCapture log;
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), 0);
        EXPECT_FALSE(log.contains("interaction picture")) << name;
        // Only "talk" has a picture; the others are looked up and missing.
        EXPECT_EQ(placed(painter).size(), name == "talk" ? 1u : 0u) << name;
    }
}

// A creature on a floor below the local player's is drawn grey while floor shadowing is on;
// one with id 0, one on the player's floor or above, and every one with shadowing off take
// their outfit colour.
TEST_F(CreatureDrawTest, CreaturesBelowThePlayersFloorAreGreyUnderFloorShadowing)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    localPlayer(100, 0, Position(100, 100, 7));
    const Color tint(0.2f, 0.4f, 0.6f, 1.0f);
    const Color grey(100, 100, 100);
    struct Case {
        const char* name;
        bool shadowing;
        uint32_t id;
        uint8_t z;
        Color color;
    };
    const Case cases[] = {
        { "below", true, 7, 8, grey },
        { "below with id 0", true, 0, 8, tint },
        { "same floor", true, 7, 7, tint },
        { "above", true, 7, 6, tint },
        { "below without shadowing", false, 7, 8, tint },
    };
    for (const Case& c : cases) {
        g_graphics.setFloorShadowing(c.shadowing);
        const auto creature = monster(c.id);
        creature->setPosition(Position(100, 100, c.z));
        Outfit outfit;
        outfit.setId(1);
        creature->setOutfit(outfit);
        creature->setOutfitColor(tint, 0);
        RecordingPainter& painter = record();
        creature->draw(Point(100, 100), 1.0f, false, nullptr);
        ASSERT_EQ(painter.draws().size(), 1u) << c.name;
        EXPECT_EQ(painter.draws()[0].color, c.color) << c.name;
        EXPECT_EQ(g_painter->getColor(), Color()) << c.name;
    }
    g_graphics.setFloorShadowing(false);
}

// The outfit's place: the walk offset while animated, the dash or path-move offset in its
// stead, the hop taken off after the mount, outfits 340 to 349 one square along West and North.
TEST_F(CreatureDrawTest, TheOutfitMovesWithWalkDashPathMoveAndHop)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits(350));
    struct Case {
        const char* name;
        int outfit;
        Kzn::Direction direction;
        bool animate;
        Point walk;
        bool dashing;
        bool pathMoving;
        PointF jump;
        float scale;
        Point at;
    };
    const Point dest(200, 200);
    const Case cases[] = {
        { "standing", 1, Kzn::South, true, Point(), false, false, PointF(), 1.0f, dest },
        { "walking", 1, Kzn::South, true, Point(-12, 5), false, false, PointF(), 2.0f, dest + Point(-24, 10) },
        { "not animated", 1, Kzn::South, false, Point(-12, 5), false, false, PointF(), 1.0f, dest },
        { "dashing", 1, Kzn::South, false, Point(-12, 5), true, false, PointF(), 1.0f, dest + Point(7, -3) },
        { "path moving", 1, Kzn::South, true, Point(-12, 5), true, true, PointF(), 1.0f, dest + Point(-4, 9) },
        { "hopping", 1, Kzn::South, false, Point(), false, false, PointF(5.4f, 5.4f), 2.0f, dest - Point(11, 11) },
        { "outfit 340 facing north", 340, Kzn::North, false, Point(), false, false, PointF(), 2.0f, dest + Point(0, 64) },
        { "outfit 349 facing north-west", 349, Kzn::NorthWest, false, Point(), false, false, PointF(), 1.0f, dest + Point(32, 0) },
        { "outfit 345 facing east", 345, Kzn::East, false, Point(), false, false, PointF(), 1.0f, dest },
        { "outfit 350 facing west", 350, Kzn::West, false, Point(), false, false, PointF(), 1.0f, dest },
    };
    for (const Case& c : cases) {
        const auto creature = monster();
        Outfit outfit;
        outfit.setId(1);
        creature->setOutfit(outfit);
        creature->setDirection(c.direction);
        creature->setWalkOffset(c.walk);
        creature->setDashing(c.dashing, Point(7, -3));
        creature->setPathMoving(c.pathMoving, Point(-4, 9));
        creature->setJumpOffset(c.jump);
        outfit.setId(c.outfit);
        creature->setOutfit(outfit);
        RecordingPainter& painter = record();
        creature->draw(dest, c.scale, c.animate, nullptr);
        ASSERT_EQ(painter.draws().size(), 1u) << c.name;
        EXPECT_EQ(painter.draws()[0].dest.topLeft(), c.at) << c.name;
    }
}

// Scripts' squares: the timed one in its colour inset by 2, the static one on the square,
// each a frame of max(1, 2 x scale) pixels, drawn only while animated, dashing or path-moving;
// the direction arrow's place is worked out without drawing it.
TEST_F(CreatureDrawTest, SquaresFrameTheCreatureAndTheArrowIsPlaced)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    const auto creature = monster();
    Outfit outfit;
    outfit.setId(1);
    creature->setOutfit(outfit);
    creature->addTimedSquare(180);
    creature->showStaticSquare(Color(0, 0, 255));
    creature->setWalkOffset(Point(4, -4));

    RecordingPainter& painter = record();
    creature->draw(Point(100, 100), 2.0f, true, nullptr);
    ASSERT_EQ(painter.draws().size(), 3u);
    EXPECT_EQ(painter.draws()[0].kind, RecordingPainter::Kind::BoundingRect);
    EXPECT_EQ(painter.draws()[0].dest, Rect(100 + 12, 100 - 4, 56, 56));
    EXPECT_EQ(painter.draws()[0].color, Color::from8bit(180));
    EXPECT_EQ(painter.draws()[1].kind, RecordingPainter::Kind::BoundingRect);
    EXPECT_EQ(painter.draws()[1].dest, Rect(100 + 8, 100 - 8, 64, 64));
    EXPECT_EQ(painter.draws()[1].color, Color(0, 0, 255));
    EXPECT_EQ(painter.draws()[2].color, Color());

    painter.clearDraws();
    creature->draw(Point(100, 100), 1.0f, false, nullptr);
    ASSERT_EQ(painter.draws().size(), 1u) << "standing without animation: no squares";
    EXPECT_EQ(painter.draws()[0].kind, RecordingPainter::Kind::TexturedRect);
    EXPECT_EQ(creature->getDirectionArrowRect(), Rect()) << "no arrow picture, no place";

    // The arrow: angle 90 puts it 32 pixels below, at its 24-pixel side; the cosine of the angle
    // taken with 3.1415927 is a hair below 0, which truncates one pixel to the left.
    writePicture({ "/images/marks/arrow", Size(8, 8), rgba(255, 255, 255) });
    creature->setDirectionArrowTexture("/images/marks/arrow");
    creature->setDirectionArrowAngle(90);
    creature->draw(Point(100, 100), 2.0f, true, nullptr);
    EXPECT_EQ(creature->getDirectionArrowRect(), Rect(99 + 8, 100 + 64 - 8, 48, 48));
}

// The light: the type's, replaced by the creature's own when it has one; the texture effect's
// when that is stronger; a shade for colour 1; and for the local player in a dark world or
// underground at least intensity 3 and a real colour.
TEST_F(CreatureDrawTest, TheLocalPlayerKeepsAMinimumLightInTheDark)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    struct Case {
        const char* name;
        bool local;
        uint8_t worldIntensity;
        uint8_t z;
        Light own;
        // Intensity 0 for no light.
        Light expected;
    };
    const Case cases[] = {
        { "a monster without light", false, 0, 7, Light { 0, 215 }, Light { 0, 0 } },
        { "a monster's own light", false, 0, 7, Light { 4, 180 }, Light { 4, 180 } },
        { "the player in the dark", true, 63, 7, Light { 0, 215 }, Light { 3, 215 } },
        { "the player in the light", true, 64, 7, Light { 0, 215 }, Light { 0, 0 } },
        { "the player underground", true, 255, 8, Light { 1, 0 }, Light { 3, 215 } },
        { "a colour past 215", true, 10, 7, Light { 6, 230 }, Light { 6, 215 } },
        { "a dim colour kept", true, 10, 7, Light { 2, 180 }, Light { 3, 180 } },
    };
    for (const Case& c : cases) {
        m_map.worldLight = Light { c.worldIntensity, 215 };
        CreaturePtr creature;
        if (c.local)
            creature = localPlayer(100, 0, Position(100, 100, c.z));
        else
            creature = monster();
        Outfit outfit;
        outfit.setId(1);
        creature->setOutfit(outfit);
        creature->setLight(c.own);
        LightView lightView;
        record();
        creature->draw(Point(100, 100), 2.0f, false, &lightView);
        if (c.expected.intensity == 0) {
            EXPECT_TRUE(lightView.getLightSources().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lightView.getLightSources().size(), 1u) << c.name;
        const LightView::LightSource& source = lightView.getLightSources()[0];
        EXPECT_EQ(source.center, Point(100 + 32, 100 + 32)) << c.name;
        EXPECT_EQ(source.radius, c.expected.intensity * 32 * 2) << c.name;
        LightView reference;
        reference.addLightSource(source.center, 2.0f, c.expected);
        EXPECT_EQ(source.color, reference.getLightSources()[0].color) << c.name;
    }

    // Colour 1 darkens around the creature as well; a stronger texture effect's light replaces
    // the creature's.
    const auto creature = monster();
    Outfit outfit;
    outfit.setId(1);
    creature->setOutfit(outfit);
    creature->setLight(Light { 2, 1 });
    LightView lightView;
    record();
    creature->draw(Point(100, 100), 1.0f, false, &lightView);
    ASSERT_EQ(lightView.getShades().size(), 1u);
    EXPECT_EQ(lightView.getShades()[0].radius, 64);
    EXPECT_EQ(lightView.getLightSources().size(), 1u);
}

// An outfit fitted into a rectangle: scaled by width over the picture's size (at least 48
// unless resized), its corner at the rectangle's bottom right less the displacement; a widget
// divides by its scale plus one, may centre the outfit and lifts it by its top margin, and a
// divisor of 0 or less draws nothing.
TEST_F(CreatureDrawTest, AnOutfitFitsIntoARectangleOrAWidget)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    struct Box : Creature::OutfitBox {
        float scale = 0;
        bool center = false;
        int margin = 0;
        float getCreatureScale() const override { return scale; }
        bool isCenterCreature() const override { return center; }
        int getCreatureTopMargin() const override { return margin; }
    };
    const auto creature = monster();
    Outfit outfit;
    outfit.setId(4);
    creature->setOutfit(outfit);
    // Type 4: 32 pixels, displacement (2, 2).
    struct Case {
        const char* name;
        Rect rect;
        bool resize;
        std::optional<Box> box;
        bool drawn;
        Point at;
        Size size;
    };
    const auto box = [](float scale, bool center, int margin) {
        Box b;
        b.scale = scale;
        b.center = center;
        b.margin = margin;
        return std::optional<Box>(b);
    };
    const Case cases[] = {
        // 96 / 48 = 2: corner (95 - 60, 95 - 60), then the draw's own displacement (4, 4).
        { "at least 48", Rect(0, 0, 96, 96), false, {}, true, Point(95 - 60 - 4, 95 - 60 - 4), Size(64, 64) },
        // Resized to its 32 pixels: 64 / 32 = 2.
        { "resized", Rect(0, 0, 64, 64), true, {}, true, Point(63 - 60 - 4, 63 - 60 - 4), Size(64, 64) },
        // 100 / (int)(1.0 x 48) = 2, whole.
        { "a widget", Rect(0, 0, 100, 100), false, box(0.0f, false, 6), true, Point(99 - 60 - 4, 99 - 60 - 6 - 4), Size(64, 64) },
        { "a centring widget", Rect(0, 0, 100, 100), false, box(0.0f, true, 6), true, Point(49 + 4 - 4, 49 + 4 + 6 - 4), Size(64, 64) },
        { "a widget scale of -1", Rect(0, 0, 100, 100), false, box(-1.0f, false, 0), false, Point(), Size() },
        { "a widget scale below -1", Rect(0, 0, 100, 100), false, box(-3.5f, true, 0), false, Point(), Size() },
        { "a widget scale truncating to 0", Rect(0, 0, 100, 100), false, box(-0.99f, false, 0), false, Point(), Size() },
        { "a widget scale past an int", Rect(0, 0, 100, 100), false, box(1e30f, false, 0), false, Point(), Size() },
        { "a widget scale of no number", Rect(0, 0, 100, 100), false, box(std::nanf(""), true, 0), false, Point(), Size() },
    };
    for (const Case& c : cases) {
        RecordingPainter& painter = record();
        creature->drawOutfit(c.rect, c.resize, Kzn::South, c.box ? &*c.box : nullptr);
        if (!c.drawn) {
            EXPECT_TRUE(painter.draws().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(painter.draws().size(), 1u) << c.name;
        EXPECT_EQ(painter.draws()[0].dest, Rect(c.at, c.size)) << c.name;
    }
}

// The level label: a marked quest monster shows "[Q]" in orange, any other monster none, and a
// monster far above a player under the level threshold shows "Lvl Diff" in red with the
// difficulty bar; players of rival teams see each other's bars as difficulty 8.
TEST_F(CreatureDrawTest, LevelLabelsAndDifficultiesOfQuestsLevelGapsAndTeams)
{
    const LocalPlayerPtr& player = localPlayer(20);
    FakeSession::localSide().markedQuestMonsters = { "Rotworm" };
    struct Case {
        const char* name;
        std::string creature;
        uint16_t level;
        bool dynamic;
        int threshold;
        std::string label;
        std::string font;
        bool difficultyBar;
    };
    const Case cases[] = {
        { "a quest monster", "Rotworm", 0, false, 45, "[Q]", "creature-name-font-orange", false },
        { "another monster", "Rat", 30, false, 45, "", "creature-name-font-green", false },
        // 50 - 20 = 30 above max(15, 16).
        { "far above", "Rat", 50, true, 45, "Lvl Diff", "creature-name-font-red", true },
        // 35 - 20 = 15, not above max(15, 11).
        { "not far enough", "Rat", 35, true, 45, "", "creature-name-font-green", false },
        { "the player past the threshold", "Rat", 50, true, 20, "", "creature-name-font-yellow", false },
        { "without the flag", "Rat", 50, false, 45, "", "creature-name-font-yellow", false },
    };
    for (const Case& c : cases) {
        FakeSession::localSide().levelThreshold = c.threshold;
        const auto creature = monster(7, c.creature);
        creature->setLevel(c.level);
        creature->setDynamicDifficulty(c.dynamic);
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
        EXPECT_EQ(creature->getLevelText().getText(), c.label) << c.name;
        if (!c.label.empty()) {
            EXPECT_EQ(creature->getLevelText().getFont()->getName(), c.font) << c.name;
        }
        const std::vector<Placed> drawn = placed(painter);
        EXPECT_EQ(find(drawn, "/images/game/hpbar/difficulty/empty") != nullptr, c.difficultyBar) << c.name;
    }

    struct Team {
        const char* name;
        std::string own;
        std::string other;
        bool rival;
    };
    const Team teams[] = {
        { "red against blue", "RED", "BLUE", true },
        { "blue against red", "BLUE", "RED", true },
        { "same team", "RED", "RED", false },
        { "no team", "", "BLUE", false },
        { "some other label", "GREEN", "BLUE", false },
    };
    for (const Team& t : teams) {
        player->setLevelLabel(t.own, "creature-name-font-red", g_fonts.getFont("creature-name-font-red"));
        stdext::shared_object_ptr<DrawnPlayer> other(new DrawnPlayer);
        other->setId(9);
        other->setName("Knight");
        other->setLevelLabelText(t.other);
        RecordingPainter& painter = record();
        other->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars);
        const std::vector<Placed> drawn = placed(painter);
        const Placed* overlay = find(drawn, "/images/game/hpbar/difficulty/difficulty_levels");
        EXPECT_EQ(overlay != nullptr, t.rival) << t.name;
        if (overlay) {
            EXPECT_EQ(overlay->src.top(), 0) << t.name;
        }
    }
}

// Fonts for scripts and dummies: a script's font replaces the one the health picks, and a
// training dummy of the right kind takes its own.
TEST_F(CreatureDrawTest, ScriptFontsAndTrainingDummiesChangeTheNameFont)
{
    localPlayer();
    const auto custom = monster(7, "Rat");
    custom->setCustomHpBarFont("custom-font");
    const auto dummy = monster(8, "Dummy Monster|Hits: 5");
    stdext::shared_object_ptr<DrawnPlayer> player(new DrawnPlayer);
    player->setName("Dummy Player");
    stdext::shared_object_ptr<DrawnPlayer> wrongKind(new DrawnPlayer);
    wrongKind->setName("Dummy Monster");
    const std::pair<CreaturePtr, std::string> cases[] = {
        { custom, "custom-font" },
        { dummy, "opensans-semibold-16px" },
        { player, "opensans-semibold-16px" },
        { wrongKind, "creature-name-font-green" },
    };
    for (const auto& [creature, font] : cases) {
        record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawNames);
        EXPECT_EQ(creature->getNameText().getFont()->getName(), font) << creature->getName();
    }
}

// Nothing for a dead creature, for outfit 600 or without a local player; an NPC's bars go
// when feature 55 is on.
TEST_F(CreatureDrawTest, SomeCreaturesDrawNoInformation)
{
    const auto creature = monster();
    record();
    creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
    EXPECT_TRUE(m_painter->draws().empty()) << "no local player";

    localPlayer();
    creature->setHealthPercent(0);
    creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
    EXPECT_TRUE(m_painter->draws().empty()) << "dead";
    creature->setHealthPercent(50);
    Outfit outfit;
    outfit.setId(600);
    creature->setOutfit(outfit);
    creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
    creature->draw(Point(300, 300), 1.0f, true, nullptr);
    EXPECT_TRUE(m_painter->draws().empty()) << "outfit 600";

    stdext::shared_object_ptr<DrawnNpc> npc(new DrawnNpc);
    npc->setName("Trader");
    for (const bool feature : { false, true }) {
        g_gameConfig.setFeature(static_cast<Kzn::GameFeature>(55), feature);
        RecordingPainter& painter = record();
        npc->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars);
        const std::vector<Placed> drawn = placed(painter);
        EXPECT_EQ(find(drawn, "/images/game/hpbar/normal/empty") != nullptr, !feature) << feature;
    }
}

// Progress bars: a creature's, under the blue folder only for style 1, with value / 10
// segments; the local player's movement steps in its place while its flag is set.
TEST_F(CreatureDrawTest, ProgressBarsShowTheirSegmentsInTheirStyle)
{
    localPlayer();
    struct Case {
        const char* name;
        uint8_t value;
        uint8_t style;
        Point offset;
        std::string folder;
        int segments;
    };
    const std::string blue = "/images/game/progressbar/blue/";
    const std::string plain = "/images/game/progressbar/default/";
    const Case cases[] = {
        { "style 1 is blue", 35, 1, Point(0, 0), blue, 3 },
        { "style 2 is not", 35, 2, Point(0, 0), plain, 3 },
        { "style 0, moved", 100, 0, Point(-1, 10), plain, 10 },
        { "a value past 100 stays full", 250, 0, Point(0, 0), plain, 10 },
        { "empty", 9, 1, Point(0, 0), blue, 0 },
    };
    for (const Case& c : cases) {
        const auto creature = monster();
        creature->setProgressBar(true, c.value, c.style, c.offset);
        EXPECT_EQ(creature->isProgressBarBlue(), c.style == 1) << c.name;
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), 0);
        const std::vector<Placed> all = placed(painter);
        ASSERT_EQ(all.size(), size_t(1 + c.segments)) << c.name;
        const double x0 = 300 - 35.5 + c.offset.x;
        const int top = 300 + c.offset.y - 62;
        EXPECT_EQ(all[0].source, c.folder + "empty_rect") << c.name;
        EXPECT_EQ(all[0].dest, Rect(Point(int(x0), top), Point(int(x0) + 70, top + 14))) << c.name;
        for (int i = 0; i < c.segments; ++i) {
            const std::string part = i == 0 ? "fullrect_left" : i == 9 ? "fullrect_right" : "fullrect_center";
            const int left = int(x0 + i * 7 - (i == 9 ? 9 : 0));
            EXPECT_EQ(all[1 + i].source, c.folder + part) << c.name << " " << i;
            EXPECT_EQ(all[1 + i].dest, Rect(Point(left, top), Point(left + 6, top + 14))) << c.name << " " << i;
        }
    }

    // The local player's steps: the default pictures 28 pixels above dest, one segment a step.
    const LocalPlayerPtr& player = localPlayer();
    player->setProgressBar(true, 90, 1, Point());
    player->setMovementSteps(4.7);
    player->setMovementStepsBar(true);
    RecordingPainter& painter = record();
    player->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), 0);
    std::vector<Placed> all = placed(painter);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].source, plain + "empty_rect");
    EXPECT_EQ(all[0].dest, Rect(Point(264, 272), Point(334, 286)));
    EXPECT_EQ(all[4].dest.topLeft(), Point(int(264.5 + 3 * 7), 272));
    for (const double steps : { -1.0, std::nan("") }) {
        player->setMovementSteps(steps);
        painter.clearDraws();
        player->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), 0);
        EXPECT_EQ(placed(painter).size(), 1u) << steps;
    }
}

// An item or an effect standing in for the creature: its idle phases run on the clock when
// animated and show the last one otherwise, at dest less the creature's displacement (0 for an
// item, 8 for an effect).
TEST_F(CreatureDrawTest, AnItemOutfitAnimatesOnTheClock)
{
    ManualClock clock;
    Group phases;
    phases.phases = 3;
    phases.sprites = { uint32_t(m_things->solidSprite(ThingDrawFixture::Pixel { 10, 0, 0, 255 })),
        uint32_t(m_things->solidSprite(ThingDrawFixture::Pixel { 20, 0, 0, 255 })),
        uint32_t(m_things->solidSprite(ThingDrawFixture::Pixel { 30, 0, 0, 255 })) };
    const int item = m_things->addItem(ThingDrawFixture::recordOf(phases));
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    const auto creature = monster();
    Outfit outfit;
    outfit.setCategory(Kzn::ThingCategoryItem);
    outfit.setAuxId(item);
    creature->setOutfit(outfit);
    const FrameGroupPtr group = ThingDrawFixture::item(item)->getFrameGroup(Kzn::FrameGroupIdle);
    const auto phaseDrawn = [&](bool animate) {
        RecordingPainter& painter = record();
        creature->internalDrawOutfit(animate, Kzn::South, Point(64, 64), 1.0f);
        if (painter.draws().size() != 1)
            return -1;
        EXPECT_EQ(painter.draws()[0].dest.topLeft(), Point(64, 64));
        for (int phase = 0; phase < 3; ++phase) {
            if (painter.draws()[0].texture == group->getTexture(phase))
                return phase;
        }
        return -2;
    };
    // Without an animator a phase lasts 500 ms; the clock stands at 1000 ms.
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        shown.push_back(phaseDrawn(true));
        clock.advance(250);
    }
    EXPECT_EQ(shown, (std::vector<int> { 2, 2, 0, 0 }));
    EXPECT_EQ(phaseDrawn(false), 2);

    // Drawn through draw, the stand-in animates, whatever the map asks.
    RecordingPainter& painter = record();
    creature->draw(Point(64, 64), 1.0f, false, nullptr);
    ASSERT_EQ(painter.draws().size(), 1u);
    EXPECT_EQ(painter.draws()[0].texture, group->getTexture(1));
}

// A texture effect's light stronger than the creature's takes its place; a weaker one does not.
TEST_F(CreatureDrawTest, AStrongerTextureEffectLightReplacesTheCreaturesLight)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    writePicture({ "/images/game/textureeffects/5", Size(4, 4), rgba(255, 255, 255) });
    struct Case {
        Light own;
        Light effect;
        int radius;
    };
    const Case cases[] = {
        { Light { 2, 215 }, Light { 5, 180 }, 5 * 32 },
        { Light { 5, 215 }, Light { 5, 180 }, 5 * 32 },
        { Light { 6, 215 }, Light { 5, 180 }, 6 * 32 },
        { Light { 6, 215 }, Light { 0, 180 }, 6 * 32 },
    };
    for (const Case& c : cases) {
        const auto creature = monster();
        Outfit outfit;
        outfit.setId(1);
        creature->setOutfit(outfit);
        creature->setLight(c.own);
        creature->setTextureEffect(5, 1000, c.effect);
        LightView lightView;
        record();
        creature->draw(Point(100, 100), 1.0f, false, &lightView);
        ASSERT_EQ(lightView.getLightSources().size(), 1u) << int(c.own.intensity);
        EXPECT_EQ(lightView.getLightSources()[0].radius, c.radius) << int(c.own.intensity) << " " << int(c.effect.intensity);
        creature->setTextureEffect(0, 0, Light());
    }
}

// The thing type's offsets move the bar and the name; with a health-bar skin picture the badge
// offsets add to them, and the skin is drawn at the back's corner less (12, 7).
TEST_F(CreatureDrawTest, TheTypesOffsetsAndTheSkinsBadgeMoveBarAndName)
{
    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    m_things->write("/things.ekx",
        "creatures\n"
        "  1\n"
        "    hpbar-offset: 3 -4\n"
        "    name-offset: -2 5\n"
        "    badge-hpbar-offset: 1 1\n"
        "    badge-name-offset: 10 -10\n");
    ASSERT_TRUE(g_things.loadKsml("/things"));
    localPlayer();
    const auto creature = monster(7, "Rotworm");
    Outfit outfit;
    outfit.setId(1);
    creature->setOutfit(outfit);
    creature->setPvpRank(1);
    creature->setPvpIconTexture("/images/marks/pvp");
    const Size name = creature->getNameText().getTextSize();
    for (const bool skin : { false, true }) {
        creature->setHealthBarSkin(skin ? 2 : 0);
        creature->setHpBarSkinTexture(skin ? "/images/marks/skin" : "");
        RecordingPainter& painter = record();
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 800, 600), Kzn::DrawBars | Kzn::DrawNames);
        const std::vector<Placed> all = placed(painter);
        const Point bar = skin ? Point(4, -3) : Point(3, -4);
        const Point nameOffset = skin ? Point(8, -5) : Point(-2, 5);
        const Placed* empty = find(all, "/images/game/hpbar/normal/empty");
        ASSERT_NE(empty, nullptr) << skin;
        EXPECT_EQ(empty->dest.topLeft(), Point(281, 298) + bar) << skin;
        const Placed* pvp = find(all, "/images/marks/pvp");
        ASSERT_NE(pvp, nullptr) << skin;
        EXPECT_EQ(pvp->dest.topLeft(), Point(int(300 - name.width() / 2.0 + nameOffset.x) + name.width() + 5, 283 + nameOffset.y)) << skin;
        const Placed* drawnSkin = find(all, "/images/marks/skin");
        EXPECT_EQ(drawnSkin != nullptr, skin);
        if (drawnSkin) {
            EXPECT_EQ(drawnSkin->dest, Rect(Point(286, 300) + bar - Point(12, 7), Size(40, 12)));
        }
    }
}

// Until the thing data is loaded no outfit is fitted; a mounted one is fitted at least 48
// pixels wide and moved 4 x scale to the left.
TEST_F(CreatureDrawTest, FittingAnOutfitWaitsForTheThingDataAndMakesRoomForAMount)
{
    const auto creature = monster();
    Outfit outfit;
    outfit.setId(4);
    creature->setOutfit(outfit);
    RecordingPainter& before = record();
    creature->drawOutfit(Rect(0, 0, 96, 96), true, Kzn::South);
    EXPECT_TRUE(before.draws().empty());

    ASSERT_NO_FATAL_FAILURE(loadOutfits());
    outfit.setMount(3);
    creature->setOutfit(outfit);
    RecordingPainter& painter = record();
    creature->drawOutfit(Rect(0, 0, 96, 96), true, Kzn::South);
    // Scale 96 / 48 = 2; the corner is (95 - 60 - 8, 95 - 60). The mount's displacement (6, 4)
    // counts twice (the shift up and its own draw's); the rider's (2, 2) is taken back off by
    // its own draw.
    ASSERT_EQ(painter.draws().size(), 2u);
    const Point corner(95 - 60 - 8, 95 - 60);
    EXPECT_EQ(painter.draws()[0].dest.topLeft(), corner - Point(24, 16));
    EXPECT_EQ(painter.draws()[1].dest.topLeft(), corner - Point(12, 8));
}

// The effect an outfit shows for its facing (its four sides; the diagonals count as West): made
// once, drawn after the outfit at dest plus its offset, and changed when the facing asks for
// another.
TEST_F(CreatureDrawTest, TheOutfitsEffectForItsFacingIsDrawnAfterIt)
{
    // A creature and two effects of one sprite each, written here: the fixture's loader has no
    // effects.
    const int sprite = m_things->solidSprite(ThingDrawFixture::Pixel { 0, 255, 0, 255 });
    ThingDataWriter writer;
    writer.setCounts(99, 1, 2, 0);
    Group outfit;
    outfit.patternX = 4;
    outfit.sprites = std::vector<uint32_t>(4, uint32_t(sprite));
    writer.addRecord(ThingDrawFixture::recordOf(outfit));
    for (int i = 0; i < 2; ++i) {
        Group group;
        group.sprites = { uint32_t(sprite) };
        writer.addRecord(ThingDrawFixture::recordOf(group));
    }
    m_things->write("/things.edpx", writer.bytes());
    ASSERT_TRUE(g_things.loadDat("/things"));
    m_things->write("/sprites.espx", m_things->m_sprites.bytes());
    ASSERT_TRUE(g_sprites.loadSpr("/sprites"));
    m_things->write("/things.ekx",
        "creatures\n"
        "  1\n"
        "    clipped-effect\n"
        "      North: 1\n"
        "      West: 2\n"
        "      offset: 3 4\n");
    ASSERT_TRUE(g_things.loadKsml("/things"));

    const auto creature = monster();
    Outfit look;
    look.setId(1);
    creature->setOutfit(look);
    const TexturePtr creatureTexture = ThingDrawFixture::creature(1)->getFrameGroup(Kzn::FrameGroupIdle)->getTexture(0);
    struct Case {
        Kzn::Direction facing;
        uint16_t effect;
    };
    const Case cases[] = { { Kzn::North, 1 }, { Kzn::South, 0 }, { Kzn::NorthEast, 2 }, { Kzn::West, 2 }, { Kzn::East, 0 } };
    const uint64_t effectsBefore = Effect::getCreatedCount();
    for (const Case& c : cases) {
        creature->setDirection(c.facing);
        RecordingPainter& painter = record();
        creature->draw(Point(100, 100), 1.0f, false, nullptr);
        ASSERT_FALSE(painter.draws().empty()) << int(c.facing);
        EXPECT_EQ(painter.draws()[0].texture, creatureTexture);
        std::vector<Draw> effectDraws(painter.draws().begin() + 1, painter.draws().end());
        if (c.effect == 0) {
            EXPECT_TRUE(effectDraws.empty()) << int(c.facing);
            continue;
        }
        const TexturePtr effectTexture
            = g_things.getThingType(c.effect, Kzn::ThingCategoryEffect)->getFrameGroup(Kzn::FrameGroupIdle)->getTexture(0);
        ASSERT_FALSE(effectDraws.empty()) << int(c.facing);
        for (const Draw& draw : effectDraws) {
            EXPECT_EQ(draw.texture, effectTexture) << int(c.facing);
            EXPECT_EQ(draw.dest.topLeft(), Point(103, 104)) << int(c.facing);
        }
    }
    EXPECT_EQ(Effect::getCreatedCount() - effectsBefore, 1u) << "one effect serves every facing";
}

} // namespace
