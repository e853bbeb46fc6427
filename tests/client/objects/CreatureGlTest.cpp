// The creature's pictures need textures, and textures a GL context: the texture effect with its
// end on a settable clock, the shield and its blink picture, and the mark textures, all from
// PNG files written by the tests.
#include "client/objects/Creature.h"

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include "client/objects/FakeCreatureMap.h"
#include "client/objects/Monster.h"

#include "support/DispatcherScope.h"
#include "support/FakeSession.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Each test starts with a fresh monster of id 7 and an empty fake map. The creature is not put on
// the map here, so a test that needs a delayed event to find it must enter it under 7 itself.
class CreatureGlTest : public WithDataDir<GlTest> {
protected:
    void SetUp() override
    {
        WithDataDir<GlTest>::SetUp();
        // A fatal failure inside the base set-up returns from that function alone, so it has to be
        // asked for here before a creature is made on a half-built fixture.
        if (HasFatalFailure())
            return;
        Creature::setMapAccess(&m_map);
        m_creature = CreaturePtr(new Monster);
        m_creature->setId(7);
    }

    void TearDown() override
    {
        // The order matters: the references to the creature go first, then what the dispatcher
        // holds, then the cached textures, all while the base class still has its context and data
        // directory up.
        m_creature = nullptr;
        m_map.creatures.clear();
        Creature::setMapAccess(nullptr);
        g_dispatcher.reset();
        // Textures belong to the GL context, so the cache is emptied while there is one; a set-up
        // that got no context has nothing to release.
        if (hasContext())
            g_textures.clearCache();
        WithDataDir<GlTest>::TearDown();
    }

    // The extension is added here, so tests hand the same bare name to this helper and to the
    // creature's setters, and the bare name is also what getSource() gives back.
    void picture(const std::string& name, const Rgba& color) { writePng(name + ".efx", solidImage(Size(4, 4), color)); }

    // The clock moves by hand alone, so an event due in 300 ms is still waiting after 299 and runs
    // in the poll that follows the last millisecond.
    void passTime(int millis)
    {
        m_clock.advance(millis);
        g_dispatcher.poll();
    }

    // The default arguments are the light of a creature without an effect, 0 and 215. A test that
    // ends an effect with id 0 passes the light it gave, because that light stays.
    void expectNoEffect(uint8_t intensity = 0, uint8_t color = 215)
    {
        EXPECT_EQ(m_creature->getTextureEffectId(), 0);
        EXPECT_EQ(m_creature->getTextureEffectPath(), "");
        EXPECT_EQ(m_creature->getTextureEffectDuration(), 0);
        EXPECT_EQ(m_creature->getTextureEffectTexture(), nullptr);
        EXPECT_FALSE(m_creature->getTextureEffectTimer().running());
        EXPECT_EQ(m_creature->getTextureEffectLight().intensity, intensity);
        EXPECT_EQ(m_creature->getTextureEffectLight().color, color);
    }

    DispatcherScope m_dispatcher;
    ManualClock m_clock;
    FakeSession m_game;
    FakeCreatureMap m_map;
    CreaturePtr m_creature;
};

TEST_F(CreatureGlTest, ATextureEffectShowsItsPictureAndLightUntilItsEndEvent)
{
    picture("/images/game/textureeffects/5", rgba(0, 255, 0));
    // The end event looks the creature up on the map by its id, so without this entry the effect
    // would outlast its 300 ms.
    m_map.creatures[7] = m_creature;

    m_creature->setTextureEffect(5, 300, Light { 4, 30 });
    EXPECT_EQ(m_creature->getTextureEffectId(), 5);
    EXPECT_EQ(m_creature->getTextureEffectPath(), "/images/game/textureeffects/5");
    EXPECT_EQ(m_creature->getTextureEffectDuration(), 300);
    EXPECT_EQ(m_creature->getTextureEffectLight().intensity, 4);
    EXPECT_EQ(m_creature->getTextureEffectLight().color, 30);
    ASSERT_NE(m_creature->getTextureEffectTexture(), nullptr);
    EXPECT_EQ(m_creature->getTextureEffectTexture()->getSize(), Size(4, 4));
    EXPECT_TRUE(m_creature->getTextureEffectTimer().running());
    passTime(299);
    EXPECT_EQ(m_creature->getTextureEffectId(), 5);
    passTime(1);
    expectNoEffect();
}

TEST_F(CreatureGlTest, ANewTextureEffectCancelsTheEarlierEnd)
{
    picture("/images/game/textureeffects/5", rgba(0, 255, 0));
    picture("/images/game/textureeffects/6", rgba(0, 0, 255));
    m_map.creatures[7] = m_creature;

    m_creature->setTextureEffect(5, 300, Light {});
    passTime(200);
    m_creature->setTextureEffect(6, 300, Light { 1, 2 });
    // This brings the clock to 300 ms, when the first effect would have ended. Id 6 still being
    // there shows that the earlier end was cancelled; the new one is due 300 ms after the second
    // call, at 500.
    passTime(100);
    EXPECT_EQ(m_creature->getTextureEffectId(), 6);
    passTime(199);
    EXPECT_EQ(m_creature->getTextureEffectId(), 6);
    passTime(1);
    expectNoEffect();

    // Id 0 ends an effect at once with the light given, and its end event with it.
    m_creature->setTextureEffect(5, 300, Light {});
    m_creature->setTextureEffect(0, 0, Light { 9, 8 });
    expectNoEffect(9, 8);
    // Had the end event of effect 5 survived, it would run now and put the light back to 0 and
    // 215, so finding 9 and 8 again proves it gone.
    passTime(300);
    expectNoEffect(9, 8);
}

TEST_F(CreatureGlTest, TheEndEventEndsTheEffectOnlyOfACreatureTheMapStillKnows)
{
    picture("/images/game/textureeffects/5", rgba(0, 255, 0));
    // The creature was left off the map on purpose: the end event comes due, finds nobody under id
    // 7 and leaves the effect as it is.
    m_creature->setTextureEffect(5, 100, Light {});
    passTime(100);
    EXPECT_EQ(m_creature->getTextureEffectId(), 5);

    // Without a map nobody is looked up either.
    Creature::setMapAccess(nullptr);
    m_creature->setTextureEffect(5, 100, Light {});
    passTime(100);
    EXPECT_EQ(m_creature->getTextureEffectId(), 5);
}

TEST_F(CreatureGlTest, AMissingPictureKeepsTheRunningEffectButClearsItsPath)
{
    picture("/images/game/textureeffects/5", rgba(0, 255, 0));
    m_map.creatures[7] = m_creature;
    m_creature->setTextureEffect(5, 300, Light { 4, 30 });
    LogCapture log;
    // The failed call empties the path but leaves id, duration and end event of effect 5 alone.
    // Its own 50 ms count for nothing: the clock has not moved since the first call, so passing
    // 300 ms ends effect 5 on time.
    m_creature->setTextureEffect(9, 50, Light {});
    EXPECT_TRUE(log.contains("TextureEffect with id 9 does not exist. File path: /images/game/textureeffects/9")) << log.text();
    EXPECT_EQ(m_creature->getTextureEffectId(), 5);
    EXPECT_EQ(m_creature->getTextureEffectPath(), "");
    EXPECT_EQ(m_creature->getTextureEffectDuration(), 300);
    passTime(300);
    expectNoEffect();
}

TEST_F(CreatureGlTest, MarkTexturesLoadTheirFilesAndAnEmptyNameClearsThem)
{
    // Pairing a setter with its getter lets one loop put every mark through the same steps. The
    // functions hold references to locals of this test and must not outlive it.
    struct Slot {
        const char* file;
        std::function<void(const std::string&)> set;
        std::function<TexturePtr()> get;
    };
    const CreaturePtr& c = m_creature;
    const Slot slots[] = {
        { "/images/skull", [&](const std::string& f) { c->setSkullTexture(f); }, [&] { return c->getSkullTexture(); } },
        { "/images/crown", [&](const std::string& f) { c->setCrownTexture(f); }, [&] { return c->getCrownTexture(); } },
        { "/images/skin", [&](const std::string& f) { c->setHpBarSkinTexture(f); }, [&] { return c->getHpBarSkinTexture(); } },
        { "/images/arrow", [&](const std::string& f) { c->setDirectionArrowTexture(f); }, [&] { return c->getDirectionArrowTexture(); } },
        { "/images/pvp", [&](const std::string& f) { c->setPvpIconTexture(f); }, [&] { return c->getPvpIconTexture(); } },
        { "/images/emblem", [&](const std::string& f) { c->setEmblemTexture(f); }, [&] { return c->getEmblemTexture(); } },
        { "/images/icon", [&](const std::string& f) { c->setIconTexture(f); }, [&] { return c->getIconTexture(); } },
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.file);
        picture(slot.file, rgba(10, 20, 30));
        slot.set(slot.file);
        ASSERT_NE(slot.get(), nullptr);
        EXPECT_EQ(slot.get()->getSource(), slot.file);
        // The texture was just seen to be loaded, so a null after this call comes from the
        // clearing and not from a slot that was never filled.
        slot.set("");
        EXPECT_EQ(slot.get(), nullptr);
    }
}

TEST_F(CreatureGlTest, TheShieldTakesItsBlinkPictureOnlyFromAFileName)
{
    picture("/images/shield", rgba(255, 0, 0));
    picture("/images/shieldblink", rgba(0, 0, 255));
    // The blink goes on only while this byte is not zero, so it is set before the textures start
    // it.
    m_creature->setShield(1);

    m_creature->setShieldTexture("/images/shield", "/images/shieldblink");
    ASSERT_NE(m_creature->getShieldTexture(), nullptr);
    EXPECT_EQ(m_creature->getShieldTexture()->getSource(), "/images/shield");
    ASSERT_NE(m_creature->getShieldBlinkTexture(), nullptr);
    EXPECT_EQ(m_creature->getShieldBlinkTexture()->getSource(), "/images/shieldblink");
    // The blink's first tick comes after 500 ms and turns the phase on; the picture must still be
    // there for the phase to show.
    passTime(500);
    EXPECT_TRUE(m_creature->getShieldBlinkPhase());
    EXPECT_NE(m_creature->getShieldBlinkTexture(), nullptr);

    // Both words are blink modes and not file names. The blink picture is loaded anew in each
    // round, so that the null afterwards shows that the mode cleared it.
    for (const char* mode : { "true", "false" }) {
        SCOPED_TRACE(mode);
        m_creature->setShieldTexture("/images/shield", "/images/shieldblink");
        m_creature->setShieldTexture("/images/shield", mode);
        EXPECT_NE(m_creature->getShieldTexture(), nullptr);
        EXPECT_EQ(m_creature->getShieldBlinkTexture(), nullptr);
    }
}

TEST_F(CreatureGlTest, TheDifficultyLevelsPictureIsLoadedWhenACreatureIsMade)
{
    picture("/images/game/hpbar/difficulty/difficulty_levels", rgba(1, 2, 3));
    // The fixture's creature found no file, and the texture manager keeps that answer.
    g_textures.clearCache();
    // The picture is looked up while a creature is being constructed, so the fixture's own
    // creature cannot serve here and a second one is made once the file exists and the cache is
    // empty.
    const CreaturePtr creature(new Monster);
    ASSERT_NE(creature->getDifficultyLevelsTexture(), nullptr);
    EXPECT_EQ(creature->getDifficultyLevelsTexture()->getSource(), "/images/game/hpbar/difficulty/difficulty_levels");
}

} // namespace
