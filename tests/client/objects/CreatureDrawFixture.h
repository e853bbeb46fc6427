#pragma once

#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/graphics/TextureManager.h"

#include "client/things/ThingDrawGlFixture.h"
#include "client/objects/Creature.h"
#include "client/objects/FakeCreatureMap.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"

#include "support/DispatcherScope.h"
#include "support/FakeSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace embr::test {

// A monster whose movement state the test sets, as the walking code would leave it.
class DrawnCreature : public Monster {
public:
    void setWalkState(bool timerRunning, int animationPhase)
    {
        if (timerRunning)
            m_walkTimer.restart();
        else
            m_walkTimer.stop();
        m_walkAnimationPhase = animationPhase;
    }
    void setWalkOffset(const Point& offset) { m_walkOffset = offset; }
    void setLevelLabelText(const std::string& text) { m_levelText.setText(text); }
    void setJumpOffset(const PointF& offset) { m_jumpOffset = offset; }
    void setDashing(bool dashing, const Point& offset)
    {
        m_dashing = dashing;
        m_dashOffset = offset;
    }
    void setPathMoving(bool moving, const Point& offset)
    {
        m_pathMoving = moving;
        m_pathMoveOffset = offset;
    }
};

// An NPC and a player whose level label the test sets.
class DrawnNpc : public Npc { };
class DrawnPlayer : public Player {
public:
    void setLevelLabelText(const std::string& text) { m_levelText.setText(text); }
};

// The map as creatures see it, with a world light the test sets.
class LitCreatureMap : public FakeCreatureMap {
public:
    Light getWorldLight() override { return worldLight; }
    Light worldLight { 255, 215 };
};

// The picture files and bitmap fonts creature drawing reads, and a local player, over the thing
// types of ThingDrawGlFixture: every picture is a PNG the test writes, each of its own colour,
// and the fonts are rendered from DejaVu Sans by tools/fontsheet under the names drawing asks
// for. Creatures must be made after the pictures (a creature loads its difficulty picture when
// it is made).
template <class GlBase> class CreatureDrawFixture : public ThingDrawGlFixture<GlBase> {
protected:
    // The bar pictures of one style: the colour of each fill, the bands from the top.
    struct Picture {
        std::string path;
        Size size;
        Rgba color;
    };

    static constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    void SetUp() override
    {
        ThingDrawGlFixture<GlBase>::SetUp();
        if (!this->m_things || this->HasFatalFailure())
            return;
        Creature::setMapAccess(&m_map);
        m_dispatcher.emplace();
        // The creatures' callbacks reach their script objects, whose classes must be known.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<Monster, Creature>();
        g_lua.exposeClass<Npc, Creature>();
        g_lua.exposeClass<DrawnCreature, Monster>();
        g_lua.exposeClass<DrawnNpc, Npc>();
        g_lua.exposeClass<DrawnPlayer, Player>();
        g_lua.exposeClass<LocalPlayer, Player>();
    }

    void TearDown() override
    {
        m_localPlayer = nullptr;
        FakeSession::session().localPlayer = nullptr;
        // Pending events hold creatures, which must go before their script state does.
        m_dispatcher.reset();
        if (Creature::getMapAccess() == &m_map)
            Creature::setMapAccess(nullptr);
        if (GlBase::hasContext()) {
            g_fonts.clearFonts();
            g_textures.clearCache();
        }
        ThingDrawGlFixture<GlBase>::TearDown();
    }

    void writePicture(const std::string& path, const ImagePtr& image)
    {
        std::ostringstream png;
        ASSERT_TRUE(savePng(png, uint32_t(image->getWidth()), uint32_t(image->getHeight()), image->getPixels().data()));
        this->m_things->write(path + ".efx", png.str());
    }
    void writePicture(const Picture& picture) { writePicture(picture.path, solidImage(picture.size, picture.color)); }

    // Every picture the information drawing can ask for; the animated purple fill holds ten
    // frames under each other, frame f in red f x 20.
    static const std::vector<Picture>& pictures()
    {
        static const std::vector<Picture> all = [] {
            std::vector<Picture> list;
            const std::vector<std::pair<std::string, Rgba>> fills {
                { "empty", rgba(10, 10, 10) },
                { "green", rgba(0, 200, 0) },
                { "yellow", rgba(200, 200, 0) },
                { "orange", rgba(200, 120, 0) },
                { "light_red", rgba(240, 100, 100) },
                { "red", rgba(200, 0, 0) },
                { "gray", rgba(120, 120, 120) },
                { "advanced_empty", rgba(20, 20, 60) },
                { "advanced_full", rgba(0, 100, 200) },
            };
            for (const std::string style : { "normal", "difficulty" }) {
                const Size size = style == std::string("normal") ? Size(37, 7) : Size(53, 9);
                for (const auto& [name, color] : fills)
                    list.push_back({ "/images/game/hpbar/" + style + "/" + name, size, color });
            }
            list.push_back({ "/images/game/hpbar/difficulty/difficulty_levels", Size(51, 126), rgba(255, 255, 255) });
            list.push_back({ "/images/game/disconnected", Size(6, 6), rgba(90, 90, 90) });
            list.push_back({ "/images/game/interaction/talk", Size(10, 8), rgba(0, 255, 255) });
            list.push_back({ "/images/marks/skull", Size(11, 11), rgba(255, 0, 255) });
            list.push_back({ "/images/marks/shield", Size(11, 11), rgba(0, 0, 255) });
            list.push_back({ "/images/marks/emblem", Size(11, 11), rgba(255, 255, 0) });
            list.push_back({ "/images/marks/icon", Size(9, 9), rgba(0, 128, 128) });
            list.push_back({ "/images/marks/pvp", Size(8, 8), rgba(128, 0, 0) });
            list.push_back({ "/images/marks/crown", Size(12, 10), rgba(255, 215, 0) });
            list.push_back({ "/images/marks/skin", Size(40, 12), rgba(64, 32, 0) });
            list.push_back({ "/images/custom/fill", Size(37, 7), rgba(255, 128, 192) });
            for (const std::string dir : { "default", "blue" }) {
                const Rgba color = dir == std::string("blue") ? rgba(0, 0, 230) : rgba(230, 230, 230);
                list.push_back({ "/images/game/progressbar/" + dir + "/empty_rect", Size(71, 15), rgba(30, 30, 30) });
                for (const std::string part : { "fullrect_left", "fullrect_center", "fullrect_right" })
                    list.push_back({ "/images/game/progressbar/" + dir + "/" + part, Size(7, 15), color });
            }
            return list;
        }();
        return all;
    }

    void writePictures()
    {
        for (const Picture& picture : pictures())
            writePicture(picture);
        // Ten frames of 37 x 7, frame f red f x 20, for the animated purple fill of each style.
        for (const auto& [style, size] : { std::pair<std::string, Size>("normal", Size(37, 7)), { "difficulty", Size(53, 9) } }) {
            writePicture("/images/game/hpbar/" + style + "/purple_animated",
                makeImage(
                    Size(size.width(), size.height() * 10), [h = size.height()](int, int y) { return rgba(uint8_t(y / h * 20), 0, 128); }));
        }
    }

    // The fonts under the names creature drawing picks, each rendered once per program at its
    // own pixel size so that the fonts differ in size.
    static const std::map<std::string, int>& fontSizes()
    {
        static const std::map<std::string, int> sizes {
            { "creature-name-font-green", 11 },
            { "creature-name-font-yellow", 12 },
            { "creature-name-font-orange", 13 },
            { "creature-name-font-lightred", 14 },
            { "creature-name-font-red", 15 },
            { "creature-name-font-purple", 16 },
            { "creature-name-font-blue", 17 },
            { "opensans-semibold-16px", 16 },
            { "custom-font", 10 },
        };
        return sizes;
    }

    // Renders the fonts (once per program) and imports them through g_fonts.
    void importFonts()
    {
        static TempDir rendered;
        static bool done = false;
        ASSERT_TRUE(std::filesystem::exists(kDejaVuSans)) << "DejaVu Sans is missing: install fonts-dejavu-core";
        if (!done) {
            for (const auto& [name, size] : fontSizes()) {
                const std::string command = std::string("'") + FONTSHEET + "' " + kDejaVuSans + " " + std::to_string(size) + " " + name
                    + " '" + rendered.path() + "' > /dev/null";
                ASSERT_EQ(std::system(command.c_str()), 0) << "fontsheet failed: " << command;
            }
            done = true;
        }
        for (const auto& [name, size] : fontSizes()) {
            for (const char* extension : { ".efx", ".ezx" }) {
                std::ifstream in(rendered.path() + "/" + name + extension, std::ios::binary);
                ASSERT_TRUE(in) << name << extension << " was not rendered";
                std::ostringstream bytes;
                bytes << in.rdbuf();
                this->m_things->write("/fonts/" + name + extension, bytes.str());
            }
            ASSERT_TRUE(g_fonts.importFont("/fonts/" + name)) << name;
        }
    }

    const LocalPlayerPtr& localPlayer(double level = 100, int vocation = 0, const Position& pos = Position(100, 100, 7))
    {
        m_localPlayer = LocalPlayerPtr(new LocalPlayer);
        m_localPlayer->setId(1);
        m_localPlayer->setLevel(level, 0, 0);
        m_localPlayer->setVocation(vocation);
        m_localPlayer->setPosition(pos);
        FakeSession::session().localPlayer = m_localPlayer;
        return m_localPlayer;
    }

    static stdext::shared_object_ptr<DrawnCreature> monster(uint32_t id = 7, const std::string& name = "Rat")
    {
        stdext::shared_object_ptr<DrawnCreature> creature(new DrawnCreature);
        creature->setId(id);
        creature->setName(name);
        creature->setPosition(Position(100, 100, 7));
        return creature;
    }

    LitCreatureMap m_map;
    LocalPlayerPtr m_localPlayer;
    std::optional<DispatcherScope> m_dispatcher;
};

} // namespace embr::test
