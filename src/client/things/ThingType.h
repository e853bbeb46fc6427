#pragma once

#include "framework/util/Point.h"
#include "framework/util/Size.h"
#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"

#include "client/things/Animator.h"
#include "client/things/FrameGroup.h"
#include "client/things/ThingAttributes.h"
#include "client/things/const.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ThingType;
using ThingTypePtr = stdext::shared_object_ptr<ThingType>;
using ThingTypeList = std::vector<ThingTypePtr>;

// What the market shows of an item; the fields reach scripts under these names.
struct MarketData {
    std::string name;
    int category = 0;
    uint16_t requiredLevel = 0;
    uint16_t restrictVocation = 0;
    uint16_t showAs = 0;
    uint16_t tradeAs = 0;
};

// The shared description of everything of one kind that the client draws: its flags and its
// frame groups. Filled once from the thing data file (and the markup form on top), then read;
// only the cooldown values, the quest marker and the textures drawing builds change later.
// Every type of the file is loaded at once, so what few types carry (the market entry, the
// markup properties, a cooldown) lives in blocks made on first use.
class ThingType : public LuaObject {
public:
    // The frame groups by type, in the order of their types. Nearly every type has the one idle
    // group, which is kept in place; a second group moves them all to a list of their own.
    class FrameGroups {
    public:
        using Entry = std::pair<Kzn::FrameGroupType, FrameGroupPtr>;

        class Iterator {
        public:
            explicit Iterator(const FrameGroupPtr* at)
                : m_at(at)
            {
            }
            Entry operator*() const { return Entry((*m_at)->getType(), *m_at); }
            Iterator& operator++()
            {
                ++m_at;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_at != other.m_at; }
            bool operator==(const Iterator& other) const { return m_at == other.m_at; }

        private:
            const FrameGroupPtr* m_at;
        };

        Iterator begin() const { return Iterator(m_more ? m_more->data() : &m_first); }
        Iterator end() const { return Iterator(m_more ? m_more->data() + m_more->size() : &m_first + (m_first ? 1 : 0)); }
        size_t size() const { return m_more ? m_more->size() : (m_first ? 1 : 0); }
        bool empty() const { return size() == 0; }

        // The group of that type, or null.
        const FrameGroupPtr& find(Kzn::FrameGroupType type) const;
        // Stores the group under its type, in place of one stored there before.
        void set(const FrameGroupPtr& group);

    private:
        FrameGroupPtr m_first;
        std::unique_ptr<std::vector<FrameGroupPtr>> m_more;
    };

    ThingType();
    ~ThingType() override;

    // Fills the type from one record of the thing data file; throws on a corrupt record.
    void unserialize(uint16_t clientId, Kzn::ThingCategory category, const FileStreamPtr& fin);
    // Applies the properties of one markup node on top of the loaded type.
    void unserializeKsml(const KSMLNodePtr& node);

    uint16_t getId() const { return m_id; }
    Kzn::ThingCategory getCategory() const { return m_category; }
    bool isNull() const { return m_null; }

    bool hasAttribute(Kzn::ThingAttr attr) const { return m_attribs.has(attr); }

    const FrameGroups& getFrameGroups() const { return m_frameGroups; }
    // The group stored under exactly that type, or null.
    FrameGroupPtr getFrameGroup(Kzn::FrameGroupType type) const { return m_frameGroups.find(type); }
    bool hasFrameGroup(Kzn::FrameGroupType type) const { return m_frameGroups.find(type) != nullptr; }

    // Size questions about a group the type lacks answer 0 (or an empty list).
    Size getSize(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getWidth(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getHeight(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getRealSize(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getLayers(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getNumPatternX(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getNumPatternY(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getNumPatternZ(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    int getAnimationPhases(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;
    std::vector<int> getSprites(Kzn::FrameGroupType group = Kzn::FrameGroupIdle) const;

    AnimatorPtr getAnimator() const;
    // The idle animator's duration of its current phase; 500 ms without one.
    int getAnimationPhaseDuration() const;

    Point getDisplacement() const { return m_displacement; }
    int getDisplacementX() const { return m_displacement.x; }
    int getDisplacementY() const { return m_displacement.y; }
    int getElevation() const { return m_elevation; }

    uint16_t getGroundSpeed() const { return m_attribs.getU16(Kzn::ThingAttrGround); }
    int getMaxTextLength() const;
    Light getLight() const { return m_attribs.getLight(); }
    int getMinimapColor() const { return m_attribs.getU16(Kzn::ThingAttrMinimapColor); }
    int getLensHelp() const { return m_attribs.getU16(Kzn::ThingAttrLensHelp); }
    int getClothSlot() const { return m_attribs.getU16(Kzn::ThingAttrCloth); }
    MarketData getMarketData() const { return m_market ? *m_market : MarketData(); }

    bool isGround() const { return hasAttribute(Kzn::ThingAttrGround); }
    bool isGroundBorder() const { return hasAttribute(Kzn::ThingAttrGroundBorder); }
    bool isOnBottom() const { return hasAttribute(Kzn::ThingAttrOnBottom); }
    bool isOnTop() const { return hasAttribute(Kzn::ThingAttrOnTop); }
    bool isContainer() const { return hasAttribute(Kzn::ThingAttrContainer); }
    bool isStackable() const { return hasAttribute(Kzn::ThingAttrStackable); }
    bool isForceUse() const { return hasAttribute(Kzn::ThingAttrForceUse); }
    bool isMultiUse() const { return hasAttribute(Kzn::ThingAttrMultiUse); }
    bool isWritable() const { return hasAttribute(Kzn::ThingAttrWritable); }
    bool isChargeable() const { return hasAttribute(Kzn::ThingAttrChargeable); }
    bool isWritableOnce() const { return hasAttribute(Kzn::ThingAttrWritableOnce); }
    bool isFluidContainer() const { return hasAttribute(Kzn::ThingAttrFluidContainer); }
    bool isSplash() const { return hasAttribute(Kzn::ThingAttrSplash); }
    bool isNotWalkable() const { return hasAttribute(Kzn::ThingAttrNotWalkable); }
    bool isNotMoveable() const { return hasAttribute(Kzn::ThingAttrNotMoveable); }
    bool blockProjectile() const { return hasAttribute(Kzn::ThingAttrBlockProjectile); }
    bool isNotPathable() const { return hasAttribute(Kzn::ThingAttrNotPathable); }
    bool isPickupable() const { return hasAttribute(Kzn::ThingAttrPickupable); }
    bool isHangable() const { return hasAttribute(Kzn::ThingAttrHangable); }
    bool isHookSouth() const { return hasAttribute(Kzn::ThingAttrHookSouth); }
    bool isHookEast() const { return hasAttribute(Kzn::ThingAttrHookEast); }
    bool isRotateable() const { return hasAttribute(Kzn::ThingAttrRotateable); }
    bool hasLight() const { return hasAttribute(Kzn::ThingAttrLight); }
    bool isDontHide() const { return hasAttribute(Kzn::ThingAttrDontHide); }
    bool isTranslucent() const { return hasAttribute(Kzn::ThingAttrTranslucent); }
    bool hasDisplacement() const { return hasAttribute(Kzn::ThingAttrDisplacement); }
    bool hasElevation() const { return hasAttribute(Kzn::ThingAttrElevation); }
    bool isLyingCorpse() const { return hasAttribute(Kzn::ThingAttrLyingCorpse); }
    bool isAnimateAlways() const { return hasAttribute(Kzn::ThingAttrAnimateAlways); }
    bool hasMiniMapColor() const { return hasAttribute(Kzn::ThingAttrMinimapColor); }
    bool hasLensHelp() const { return hasAttribute(Kzn::ThingAttrLensHelp); }
    bool isFullGround() const { return hasAttribute(Kzn::ThingAttrFullGround); }
    bool isIgnoreLook() const { return hasAttribute(Kzn::ThingAttrIgnoreLook); }
    bool isCloth() const { return hasAttribute(Kzn::ThingAttrCloth); }
    bool isMarketable() const { return hasAttribute(Kzn::ThingAttrMarket); }
    bool isNotPreWalkable() const { return hasAttribute(Kzn::ThingAttrNotPreWalkable); }

    float getOpacity() const { return m_opacity; }
    const std::string& getImage() const { return extras().image; }
    const std::map<Kzn::Direction, int16_t>& getClippedEffects() const { return extras().clippedEffects; }
    Point getClippedEffectOffset() const { return extras().clippedEffectOffset; }
    Point getHealthBarOffset() const { return extras().healthBarOffset; }
    Point getNameOffset() const { return extras().nameOffset; }
    Point getBadgeHealthBarOffset() const { return extras().badgeHealthBarOffset; }
    Point getBadgeNameOffset() const { return extras().badgeNameOffset; }

    int64_t getCooldownEndTime() const { return extras().cooldownEndTime; }
    void setCooldownEndTime(int64_t time) { extras().cooldownEndTime = time; }
    int getCooldownDuration() const { return extras().cooldownDuration; }
    void setCooldownDuration(int duration) { extras().cooldownDuration = duration; }
    bool getDrawCooldownBg() const { return extras().drawCooldownBg; }
    void setDrawCooldownBg(bool draw) { extras().drawCooldownBg = draw; }
    const std::string& getCooldownGroup() const { return extras().cooldownGroup; }
    void setCooldownGroup(const std::string& group) { extras().cooldownGroup = group; }
    // Scripts name the cooldown's group with it too; the end time comes from the server alone.
    void setCooldownEnd(const std::string& group) { extras().cooldownGroup = group; }

    bool isQuestMarked() const { return m_questMarker; }
    void setQuestMarked(bool marked) { m_questMarker = marked; }

    // What drawing hands the light of a drawn thing to: the light map of the view being drawn.
    class LightSink {
    public:
        virtual void addLightSource(const Point& center, float scaleFactor, const Light& light) = 0;
        virtual void addShade(const Point& center, int radius) = 0;

    protected:
        ~LightSink() = default;
    };

    // Draws one frame with dest as the top-left of its bottom-right tile; the offsets and the
    // displacement move the picture left and up. Without a group a creature draws nothing and
    // anything else its idle group. A phase that cannot be built draws nothing.
    void draw(const Point& dest, float scaleFactor, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
        LightSink* lightView = nullptr, int16_t offsetX = 0, int16_t offsetY = 0, const FrameGroupPtr& frameGroup = nullptr);
    // Paints the sprites of phase 0 of the idle group into image, the bottom-right tile at dest.
    void drawToImage(const Point& dest, int xPattern, int yPattern, int zPattern, const ImagePtr& image);
    // The larger side of a frame as drawn from its top-left drawn pixel; 0 for a group the type
    // lacks and for indices out of range.
    int getExactSize(
        int layer, int xPattern, int yPattern, int zPattern, int animationPhase, Kzn::FrameGroupType group = Kzn::FrameGroupIdle);

private:
    friend class ThingTypeKsmlProperties;

    // The markup properties and the cooldown, which few types ever get.
    struct Extras {
        std::string image;
        std::map<Kzn::Direction, int16_t> clippedEffects;
        Point clippedEffectOffset;
        Point healthBarOffset;
        Point nameOffset;
        Point badgeHealthBarOffset;
        Point badgeNameOffset;
        int64_t cooldownEndTime = 0;
        int cooldownDuration = 0;
        bool drawCooldownBg = false;
        std::string cooldownGroup;
    };

    // Reading answers the defaults while the block does not exist; writing makes it.
    const Extras& extras() const;
    Extras& extras();

    void unserializeAttributes(const FileStreamPtr& fin);
    void unserializeFrameGroups(const FileStreamPtr& fin);

    ThingAttributes m_attribs;
    Point m_displacement;
    float m_opacity = 1.0f;
    // The file's u16.
    uint16_t m_elevation = 0;
    uint16_t m_id = 0;
    Kzn::ThingCategory m_category = Kzn::ThingInvalidCategory;
    bool m_null = true;
    bool m_questMarker = false;

    FrameGroups m_frameGroups;
    std::unique_ptr<MarketData> m_market;
    std::unique_ptr<Extras> m_extras;
};
