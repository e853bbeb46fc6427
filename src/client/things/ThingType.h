#pragma once

#include "framework/stdext/dynamic_storage.h"
#include "framework/util/Point.h"
#include "framework/util/Size.h"
#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"

#include "client/things/Animator.h"
#include "client/things/FrameGroup.h"
#include "client/things/const.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ThingType;
using ThingTypePtr = stdext::shared_object_ptr<ThingType>;
using ThingTypeList = std::vector<ThingTypePtr>;

// The light a thing gives: an intensity and an 8-bit colour index (215 is white).
struct Light {
    uint8_t intensity = 0;
    uint8_t color = 215;
};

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
class ThingType : public LuaObject {
public:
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

    const std::map<Kzn::FrameGroupType, FrameGroupPtr>& getFrameGroups() const { return m_frameGroups; }
    // The group stored under exactly that type, or null.
    FrameGroupPtr getFrameGroup(Kzn::FrameGroupType type) const;
    bool hasFrameGroup(Kzn::FrameGroupType type) const { return m_frameGroups.count(type) != 0; }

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

    uint16_t getGroundSpeed() const { return m_attribs.get<uint16_t>(Kzn::ThingAttrGround); }
    int getMaxTextLength() const;
    Light getLight() const { return m_attribs.has(Kzn::ThingAttrLight) ? m_attribs.get<Light>(Kzn::ThingAttrLight) : Light(); }
    int getMinimapColor() const { return m_attribs.get<uint16_t>(Kzn::ThingAttrMinimapColor); }
    int getLensHelp() const { return m_attribs.get<uint16_t>(Kzn::ThingAttrLensHelp); }
    int getClothSlot() const { return m_attribs.get<uint16_t>(Kzn::ThingAttrCloth); }
    MarketData getMarketData() const { return m_attribs.get<MarketData>(Kzn::ThingAttrMarket); }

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
    const std::string& getImage() const { return m_image; }
    const std::map<Kzn::Direction, int16_t>& getClippedEffects() const { return m_clippedEffects; }
    Point getClippedEffectOffset() const { return m_clippedEffectOffset; }
    Point getHealthBarOffset() const { return m_healthBarOffset; }
    Point getNameOffset() const { return m_nameOffset; }
    Point getBadgeHealthBarOffset() const { return m_badgeHealthBarOffset; }
    Point getBadgeNameOffset() const { return m_badgeNameOffset; }

    int64_t getCooldownEndTime() const { return m_cooldownEndTime; }
    void setCooldownEndTime(int64_t time) { m_cooldownEndTime = time; }
    int getCooldownDuration() const { return m_cooldownDuration; }
    void setCooldownDuration(int duration) { m_cooldownDuration = duration; }
    bool getDrawCooldownBg() const { return m_drawCooldownBg; }
    void setDrawCooldownBg(bool draw) { m_drawCooldownBg = draw; }
    const std::string& getCooldownGroup() const { return m_cooldownGroup; }
    void setCooldownGroup(const std::string& group) { m_cooldownGroup = group; }
    // Scripts name the cooldown's group with it too; the end time comes from the server alone.
    void setCooldownEnd(const std::string& group) { m_cooldownGroup = group; }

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

    void unserializeAttributes(const FileStreamPtr& fin);
    void unserializeFrameGroups(const FileStreamPtr& fin);

    Kzn::ThingCategory m_category = Kzn::ThingInvalidCategory;
    uint16_t m_id = 0;
    bool m_null = true;
    stdext::dynamic_storage<uint8_t> m_attribs;

    int64_t m_cooldownEndTime = 0;
    int m_cooldownDuration = 0;
    bool m_drawCooldownBg = false;
    std::string m_cooldownGroup;
    bool m_questMarker = false;

    Point m_displacement;
    int m_elevation = 0;
    float m_opacity = 1.0f;
    std::string m_image;
    std::map<Kzn::Direction, int16_t> m_clippedEffects;
    Point m_clippedEffectOffset;
    Point m_healthBarOffset;
    Point m_nameOffset;
    Point m_badgeHealthBarOffset;
    Point m_badgeNameOffset;

    std::map<Kzn::FrameGroupType, FrameGroupPtr> m_frameGroups;
};
