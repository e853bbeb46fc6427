// The local player's overlays need textures, and textures a GL context: the combo-queue strip
// laid out by the settings and the ki-blast circle, from PNG files written by the tests, their
// geometry recorded by a painter that stands in while they draw.
#include "client/objects/LocalPlayer.h"

#include "framework/core/ConfigManager.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/TextureManager.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/LocalPlayerFixture.h"

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// ---- overlays ----

class PlayerOverlayTest : public WithDataDir<GlTest> {
public:
    // One recorded rectangle with a readable texture name. It is public because the stream
    // operator below, outside the class, needs it.
    struct Drawn {
        std::string texture;
        Rect dest;
        bool operator==(const Drawn& other) const { return texture == other.texture && dest == other.dest; }
    };

protected:
    void SetUp() override
    {
        WithDataDir<GlTest>::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before files and managers are used.
        if (HasFatalFailure())
            return;
        g_configs.init();
        // The player's size comes from its outfit's thing type, none here.
        g_things.init();
        // The two slot pictures differ in size, so a swapped picture shows in the rectangle as
        // well as in the name.
        picture("/images/modules/game_modularspellbar/combo_readytouse", 10, 12);
        picture("/images/modules/game_modularspellbar/combo_oncd", 8, 6);
        picture("/images/game/kiBlast/kiBlastBottom", 40, 30);
        for (int i = 1; i <= 4; ++i)
            picture("/images/game/kiBlast/kiBlast" + std::to_string(i), 40, 30);
        Creature::setMapAccess(&m_map);
        m_player = LocalPlayerPtr(new LocalPlayer);
    }

    // GoogleTest runs this even after a fatal failure in SetUp. The player goes first, while the
    // map access and the managers it works with are still there.
    void TearDown() override
    {
        m_player = nullptr;
        Creature::setMapAccess(nullptr);
        g_configs.terminate();
        g_things.terminate();
        // SetUp may have ended without a GL context; the texture cache is cleared only when there
        // is one.
        if (hasContext())
            g_textures.clearCache();
        WithDataDir<GlTest>::TearDown();
    }

    void picture(const std::string& path, int width, int height)
    {
        // The file carries the .efx ending while textures are asked for by the bare path, so
        // callers pass the path without it.
        writePng(path + ".efx", solidImage(Size(width, height), rgba(255, 255, 255)));
    }

    // The textured rectangles drawn, named by the last part of their file.
    std::vector<Drawn> drawn(const RecordingPainter& painter) const
    {
        std::vector<Drawn> result;
        for (const RecordingPainter::Draw& draw : painter.draws()) {
            // A texture that matches none of the known ones stays "?", which makes the comparison
            // fail with a visible entry instead of dropping the draw.
            std::string name = "?";
            // Matching compares texture handles, so it relies on the texture manager handing out
            // the same texture for the same path as the player got.
            for (const auto& [path, texture] : textures()) {
                if (texture == draw.texture)
                    name = path;
            }
            result.push_back({ name, draw.dest });
        }
        return result;
    }
    static std::map<std::string, TexturePtr> textures()
    {
        // The keys are the short names the expected lists use. The textures are asked for anew on
        // each call, so a test that clears the cache does not compare with old handles.
        std::map<std::string, TexturePtr> named = {
            { "ready", g_textures.getTexture("/images/modules/game_modularspellbar/combo_readytouse") },
            { "cooldown", g_textures.getTexture("/images/modules/game_modularspellbar/combo_oncd") },
            { "bottom", g_textures.getTexture("/images/game/kiBlast/kiBlastBottom") },
        };
        for (int i = 1; i <= 4; ++i)
            named["blast" + std::to_string(i)] = g_textures.getTexture("/images/game/kiBlast/kiBlast" + std::to_string(i));
        return named;
    }
    // Needs the settings document, so it can't be used after g_configs.terminate().
    static void setting(const std::string& key, const std::string& value) { g_configs.getSettings()->setValue(key, value); }

    const Point kDest { 200, 300 };
    // The horizontal strip and the ki-blast circle are expected at places worked out from this
    // bar; the circle's left edge, for example, is 180 - 15 = 165.
    const Rect kBar { 180, 280, 27, 4 };
    FakeSession m_game;
    PlayerMap m_map;
    LocalPlayerPtr m_player;
};

// GoogleTest prints a mismatch through this operator; without it a failed comparison would show
// raw bytes.
std::ostream& operator<<(std::ostream& out, const PlayerOverlayTest::Drawn& drawn)
{
    return out << drawn.texture << " " << drawn.dest.left() << "," << drawn.dest.top() << " " << drawn.dest.width() << "x"
               << drawn.dest.height();
}

// Slots drawn with the ready picture where their bit is set: 10 x 12 scaled by 1.2 to 12 x 14,
// the cooldown picture 8 x 6 to 9 x 7.
TEST_F(PlayerOverlayTest, TheComboStripLaysItsSlotsOutByTheSettings)
{
    // Bit 0 of states belongs to the first slot. Tiles is the number of slots drawn, so bits
    // beyond it have no effect, as in the cases with 0xff and an empty result.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        float zoom;
        uint8_t tiles;
        uint8_t states;
        std::vector<Drawn> expected;
    };
    // Sizes are cut to whole pixels: 12 x 1.2 = 14.4 gives 14 and 8 x 1.2 = 9.6 gives 9. Slots
    // advance by the ready picture's size even when the cooldown picture is drawn, so the vertical
    // ones stand at 285, 299 and 313. A scale setting of 40 doubles the pictures, and the strip's
    // right edge stays at 147: 135 + 12 and 127 + 20.
    const std::vector<Case> cases = {
        { "vertical by default", {}, 1.0f, 3, 0b101,
            { { "ready", Rect(135, 285, 12, 14) }, { "cooldown", Rect(135, 299, 9, 7) }, { "ready", Rect(135, 313, 12, 14) } } },
        { "an unknown mode is vertical", { { "comboQueueDisplayMode", "diagonal" } }, 1.0f, 1, 0,
            { { "cooldown", Rect(135, 285, 9, 7) } } },
        { "horizontal", { { "comboQueueDisplayMode", "horizontal" } }, 1.0f, 3, 0b010,
            { { "cooldown", Rect(182, 331, 9, 7) }, { "ready", Rect(194, 331, 12, 14) }, { "cooldown", Rect(206, 331, 9, 7) } } },
        { "disabled", { { "comboQueueDisplayMode", "disabled" } }, 1.0f, 3, 0xff, {} },
        { "no slots", {}, 1.0f, 0, 0xff, {} },
        { "offsets by the distance", { { "comboQueueOffsetX", "50" }, { "comboQueueOffsetY", "-100" } }, 1.0f, 1, 1,
            { { "ready", Rect(167, 220, 12, 14) } } },
        { "double scale", { { "comboQueueScale", "40" } }, 1.0f, 2, 0b11,
            { { "ready", Rect(127, 285, 20, 24) }, { "ready", Rect(127, 309, 20, 24) } } },
        { "an unreadable scale is the default", { { "comboQueueScale", "big" } }, 1.0f, 1, 1, { { "ready", Rect(135, 285, 12, 14) } } },
        { "an out-of-range scale is the default", { { "comboQueueScale", "1e999" } }, 1.0f, 1, 1, { { "ready", Rect(135, 285, 12, 14) } } },
        { "a scale read from the start of its text", { { "comboQueueScale", "40px" } }, 1.0f, 1, 1,
            { { "ready", Rect(127, 285, 20, 24) } } },
        { "zoomed view", {}, 2.0f, 1, 1, { { "ready", Rect(84, 288, 12, 14) } } },
        { "zoomed horizontal", { { "comboQueueDisplayMode", "horizontal" } }, 2.0f, 1, 1, { { "ready", Rect(182, 379, 12, 14) } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings outlive a case, so all four keys are removed first; otherwise a case that
        // names none would inherit the previous layout instead of the defaults.
        for (const char* key : { "comboQueueDisplayMode", "comboQueueScale", "comboQueueOffsetX", "comboQueueOffsetY" })
            g_configs.getSettings()->remove(key);
        for (const auto& [key, value] : c.settings)
            setting(key, value);
        m_map.zoom = c.zoom;
        m_player->setComboQueueTiles(c.tiles);
        m_player->setComboQueueStates(c.states);
        // A new painter for each case starts with an empty record, so only this case's draws are
        // compared.
        RecordingPainter painter;
        m_player->drawComboQueue(kDest, kBar);
        EXPECT_EQ(drawn(painter), c.expected);
    }
}

// A player of a set outfit size, as its thing type would give it.
class SizedPlayer : public LocalPlayer {
public:
    explicit SizedPlayer(int size)
        : m_size(size)
    {
    }
    int getExactSize(int, int, int, int, int, uint8_t) override { return m_size; }

private:
    int m_size;
};

// The vertical strip stands left of the outfit by its size; a size of 0 or above 512 counts as 64.
TEST_F(PlayerOverlayTest, TheVerticalStripFollowsTheOutfitsSize)
{
    struct Case {
        int size;
        int x;
    };
    // A larger outfit moves the strip left pixel by pixel: 32 stands 32 pixels right of the place
    // for 64, at 167, and 512 stands 448 left of it, at -313. At 513 the size is replaced by 64
    // and the strip is back at 135.
    const Case cases[] = { { 32, 167 }, { 64, 135 }, { 0, 135 }, { 512, 135 - 448 }, { 513, 135 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The size is fixed at construction, so each case needs its own player, and the slot count
        // has to be set on it again.
        m_player = LocalPlayerPtr(new SizedPlayer(c.size));
        m_player->setComboQueueTiles(1);
        RecordingPainter painter;
        m_player->drawComboQueue(kDest, kBar);
        EXPECT_EQ(drawn(painter), (std::vector<Drawn> { { "cooldown", Rect(c.x, 285, 9, 7) } }));
    }
}

// Only eight slots carry a state: the ninth and tenth always show the cooldown picture.
TEST_F(PlayerOverlayTest, SlotsBeyondTheEighthAreAlwaysCoolingDown)
{
    m_player->setComboQueueTiles(10);
    // All eight bits are set, so a cooldown picture can only come from a slot that has no bit.
    m_player->setComboQueueStates(0xff);
    RecordingPainter painter;
    m_player->drawComboQueue(kDest, kBar);
    const std::vector<Drawn> slots = drawn(painter);
    ASSERT_EQ(slots.size(), 10u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slots[size_t(i)].texture, "ready") << i;
    EXPECT_EQ(slots[8].texture, "cooldown");
    EXPECT_EQ(slots[9].texture, "cooldown");
    // The tenth slot stands nine steps of 14 below the first, at 411, although the cooldown
    // picture is only 7 high.
    EXPECT_EQ(slots[9].dest.top(), 285 + 9 * 14);
}

TEST_F(PlayerOverlayTest, TheStripDrawsWithoutASettingsDocument)
{
    // Takes away the settings document made in SetUp. The strip must then fall back to its
    // defaults, the vertical layout at scale 1.2. TearDown calls terminate a second time.
    g_configs.terminate();
    m_player->setComboQueueTiles(1);
    RecordingPainter painter;
    m_player->drawComboQueue(kDest, kBar);
    EXPECT_EQ(drawn(painter), (std::vector<Drawn> { { "cooldown", Rect(135, 285, 9, 7) } }));
}

TEST_F(PlayerOverlayTest, MissingPicturesDrawNothing)
{
    // Without clearing the cache the picture could still be served from memory after its file is
    // gone.
    g_textures.clearCache();
    ASSERT_TRUE(g_resources.deleteFile("/images/modules/game_modularspellbar/combo_readytouse.efx"));
    // A new player is made after the deletion, so it can't hold a picture fetched before.
    m_player = LocalPlayerPtr(new LocalPlayer);
    m_player->setComboQueueTiles(2);
    m_player->setComboQueueStates(0b01);
    RecordingPainter painter;
    m_player->drawComboQueue(kDest, kBar);
    // The first slot has its bit set and would use the missing picture, so it is skipped; the
    // second still draws its cooldown picture.
    ASSERT_EQ(painter.draws().size(), 1u);
    EXPECT_EQ(drawn(painter)[0].texture, "cooldown");
}

// The ki-blast circle: the bottom picture, then every overlay but the one the state hides, all
// at 15 left of and 90 above the bar; states outside 1 to 4 draw nothing of it.
TEST_F(PlayerOverlayTest, TheKiBlastCircleHidesTheOverlayOfItsState)
{
    // The bar starts at (180, 280), so the circle stands at 180 - 15 and 280 - 90. It keeps the
    // pictures' own 40 x 30, without the strip's scale.
    const Rect circle(165, 190, 40, 30);
    struct Case {
        int state;
        std::vector<std::string> pictures;
    };
    const Case cases[] = {
        { 0, {} },
        { 1, { "bottom", "blast2", "blast3", "blast4" } },
        { 2, { "bottom", "blast1", "blast3", "blast4" } },
        { 4, { "bottom", "blast1", "blast2", "blast3" } },
        { 5, {} },
        { -1, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        m_player->setKiBlastCircle(c.state);
        // A state outside 1 to 4 is stored as given; it is the drawing that leaves it out.
        EXPECT_EQ(m_player->getKiBlastState(), c.state);
        RecordingPainter painter;
        // No combo slots were set on this player, so the circle is all that can be recorded.
        m_player->drawExtras(kDest, false, Rect(), kBar, 0);
        std::vector<Drawn> expected;
        for (const std::string& picture : c.pictures)
            expected.push_back({ picture, circle });
        EXPECT_EQ(drawn(painter), expected);
    }
}

TEST_F(PlayerOverlayTest, TheComboStripFollowsTheKiBlastCircle)
{
    m_player->setKiBlastCircle(3);
    m_player->setComboQueueTiles(1);
    m_player->setComboQueueStates(1);
    RecordingPainter painter;
    m_player->drawExtras(kDest, false, Rect(), kBar, 0);
    const std::vector<Drawn> all = drawn(painter);
    // The bottom picture, three overlays for state 3 and one combo slot make five draws. The slot
    // comes last, so it lies on top of the circle.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.back(), (Drawn { "ready", Rect(135, 285, 12, 14) }));
}

} // namespace
