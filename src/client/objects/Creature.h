#pragma once

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/core/Timer.h"
#include "framework/core/declarations.h"
#include "framework/graphics/CachedText.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/declarations.h"

#include "client/objects/Outfit.h"
#include "client/objects/Thing.h"

#include <cstdint>
#include <string>
#include <vector>

class Creature;
using CreaturePtr = stdext::shared_object_ptr<Creature>;
using CreatureVector = std::vector<CreaturePtr>;

// Every living thing on the map: other players, monsters, NPCs and the player's own character.
// It keeps what the server tells about it, what scripts add for display (mark textures, squares,
// a texture effect) and the state of its visual movement, and announces every change scripts may
// follow through a field of its script object.
class Creature : public Thing {
public:
    // Where the texture effects' pictures live; the id is appended.
    static constexpr const char* kTextureEffectDir = "/images/game/textureeffects/";
    // The effect whose picture a creature leaves on the square it disappears from.
    static constexpr uint16_t kDisappearEffectId = 893;

    // What a creature asks of the map it stands on. The map sits above the game objects and plugs
    // itself in with setMapAccess when it starts; until then a creature finds nothing around it.
    class MapAccess {
    public:
        virtual ~MapAccess() = default;
        virtual CreaturePtr getCreatureById(uint32_t id) = 0;
        // Takes the first effect of that id off the tile at the position, when the tile holds one.
        virtual void removeEffect(const Position& pos, uint16_t effectId) = 0;
        // The world's ambient light, which lifts the local player's own light in the dark; a
        // creature without a map sees none.
        virtual Light getWorldLight() { return Light(); }
        // Takes a thing off the map: what an effect, a missile or a text does when its time is
        // up. Without a map there is nothing to take it from.
        virtual bool removeThing(const ThingPtr&) { return false; }

        // What the local player asks of the map: a path for its automatic walk, the thing on top
        // of a square it switches, the range it sees and the zoom of the view it is drawn in.
        struct WalkPath {
            static constexpr int kFound = 0;
            static constexpr int kNoWay = 4;
            int status = kNoWay;
            std::vector<Kzn::Direction> directions;
            Position start;
            Position destination;
        };
        virtual WalkPath searchWalkPath(const Position& start, const Position& goal)
        {
            WalkPath none;
            none.start = start;
            none.destination = goal;
            return none;
        }
        virtual ThingPtr getTopThingAt(const Position&) { return nullptr; }
        virtual AwareRange getSightRange() { return AwareRange(); }
        // The first map view's square size against 32 pixels, scaled to its widget; 1 without one.
        virtual float getFirstViewZoom() { return 1.0f; }
        // What a moving creature asks of the squares: the ground speed (-1 without a tile or
        // without a ground), the draw elevation, and moving it from the walking list of the
        // square at `from` to that of the square at `to` (created when absent; an invalid
        // position stands for none). Positions rather than tiles, so that a square the map let
        // go in the meantime is never touched. Answers the tile that now lists the creature.
        virtual int getGroundSpeedAt(const Position&) { return -1; }
        virtual int getDrawElevationAt(const Position&) { return 0; }
        virtual Tile* moveWalkingCreature(const CreaturePtr&, const Position& /*from*/, const Position& /*to*/) { return nullptr; }
    };
    static void setMapAccess(MapAccess* access);
    static MapAccess* getMapAccess();

    Creature();
    ~Creature() override;

    void setId(uint32_t id) override { m_id = id; }
    uint32_t getId() const override { return m_id; }
    bool isCreature() const override { return true; }
    const ThingTypePtr& getThingType() const override;
    ThingType* getRawThingType() const override;

    Point getDisplacement() const override;
    int getDisplacementX() const override;
    int getDisplacementY() const override;
    int getExactSize(
        int layer, int xPattern, int yPattern, int zPattern, int animationPhase, uint8_t frameGroupType = Kzn::FrameGroupIdle) override;

    void onPositionChange(const Position& newPos, const Position& oldPos) override;
    void onAppear() override;
    void onDisappear() override;

    // Operations the kinds and the local player override.
    virtual void setOutfit(const Outfit& outfit, bool resetAnimation = false);
    virtual void setTobble(bool) { }
    virtual void setCamera(bool) { }
    // The movement operations; the movement code gives them their bodies.
    virtual void walk(const Position& oldPos, const Position& newPos);
    virtual void dash(const Position& oldPos, const Position& newPos);
    virtual void pathMove(int duration, const std::vector<Point>& offsets);
    virtual void stopWalk();
    // Times the running step again (a new speed).
    virtual void nextWalkUpdate();
    virtual bool isTobble() const { return false; }
    virtual bool isCamera() const { return false; }
    virtual void onDeath();
    // Only the local player goes blind; while it is, it sees no other creature.
    virtual bool isBlinded() const { return false; }

    // Identity and health.
    void setName(const std::string& name);
    const std::string& getName() const { return m_name; }
    void setPartyId(uint32_t partyId) { m_partyId = partyId; }
    uint32_t getPartyId() const { return m_partyId; }
    void setHealthPercent(uint8_t healthPercent);
    uint8_t getHealthPercent() const { return m_healthPercent; }
    bool isDead() const { return m_healthPercent == 0; }
    void setEnergyPercent(uint8_t energyPercent) { m_energyPercent = energyPercent; }
    uint8_t getEnergyPercent() const { return m_energyPercent; }
    void setLevel(uint16_t level);
    uint16_t getLevel() const { return m_level; }
    // Set by the creature reader: a monster with it set shows no level text.
    void setHideLevel(bool hideLevel) { m_hideLevel = hideLevel; }
    bool isHideLevel() const { return m_hideLevel; }
    void setBossStatsBar(bool hasBossStatsBar) { m_hasBossStatsBar = hasBossStatsBar; }
    bool hasBossStatsBar() const { return m_hasBossStatsBar; }
    void setBossBarColor(uint8_t color) { m_bossBarColor = color; }
    bool getBossBarColor() const { return m_bossBarColor != 0; }
    uint8_t getBossBarColorByte() const { return m_bossBarColor; }
    void setSupport(uint8_t support) { m_support = support; }
    uint8_t getSupport() const { return m_support; }
    void setPassable(bool passable) { m_passable = passable; }
    bool isPassable() const { return m_passable; }
    // InvalidDirection is refused: the facing stays.
    void setDirection(Kzn::Direction direction);
    Kzn::Direction getDirection() const { return m_direction; }
    const Outfit& getOutfit() const { return m_outfit; }
    void setLight(const Light& light) { m_light = light; }
    const Light& getLight() const { return m_light; }
    void setSpeed(uint16_t speed);
    uint16_t getSpeed() const { return static_cast<uint16_t>(m_speed); }
    void setBaseSpeed(double baseSpeed) { m_baseSpeed = baseSpeed; }
    double getBaseSpeed() const { return m_baseSpeed; }
    void setSpeedFormula(double coefA, double coefB, double coefC);
    double getSpeedCoefA() const { return m_speedCoefA; }
    double getSpeedCoefB() const { return m_speedCoefB; }
    double getSpeedCoefC() const { return m_speedCoefC; }

    // Marks and status bytes.
    void setSkull(uint8_t skull) { m_skull = skull; }
    uint8_t getSkull() const { return m_skull; }
    void setShield(uint8_t shield) { m_shield = shield; }
    uint8_t getShield() const { return m_shield; }
    void setEmblem(uint8_t emblem) { m_emblem = emblem; }
    uint8_t getEmblem() const { return m_emblem; }
    void setIcon(uint8_t icon);
    uint8_t getIcon() const { return m_icon; }
    // The barrier is announced even when it does not change.
    void setBarrier(uint8_t barrierPercent);
    uint8_t getBarrierPercent() const { return m_barrierPercent; }
    void setPvpRank(uint8_t pvpRank) { m_pvpRank = pvpRank; }
    uint8_t getPvpRank() const { return m_pvpRank; }
    void setPvpRankType(uint8_t pvpRankType) { m_pvpRankType = pvpRankType; }
    uint8_t getPvpRankType() const { return m_pvpRankType; }
    void setRankedCrown(uint8_t crown);
    uint8_t getRankedCrown() const { return m_rankedCrown; }
    void setHealthBarSkin(uint8_t skin);
    uint8_t getHealthBarSkin() const { return m_healthBarSkin; }

    // Display additions.
    const CachedText& getNameText() const { return m_nameText; }
    const CachedText& getLevelText() const { return m_levelText; }
    const std::string& getLevelTextFontName() const { return m_levelTextFontName; }
    // The level label the server gives a player, drawn in the font it picks.
    void setLevelLabel(const std::string& label, const std::string& fontName, const BitmapFontPtr& font)
    {
        m_levelTextFontName = fontName;
        m_levelText.setFont(font);
        m_levelText.setText(label);
    }
    Color getInformationColor() const { return m_informationColor; }
    // Moves the outfit tint to the colour over the duration; 0 or less sets it at once.
    void setOutfitColor(const Color& color, int duration);
    Color getOutfitColor() const { return m_outfitColor; }
    void showStaticSquare(const Color& color);
    void hideStaticSquare();
    bool hasStaticSquare() const { return m_showStaticSquare; }
    Color getStaticSquareColor() const { return m_staticSquareColor; }
    // Shows a square of the 8-bit colour for a second.
    void addTimedSquare(uint8_t color);
    bool hasTimedSquare() const { return m_showTimedSquare; }
    Color getTimedSquareColor() const { return m_timedSquareColor; }
    void setShowDirectionArrow(bool show) { m_showDirectionArrow = show; }
    bool isShowingDirectionArrow() const { return m_showDirectionArrow; }
    void setCustomHpBarImage(const std::string& image) { m_customHpBarImage = image; }
    const std::string& getCustomHpBarImage() const { return m_customHpBarImage; }
    void setCustomHpBarFont(const std::string& font) { m_customHpBarFont = font; }
    const std::string& getCustomHpBarFont() const { return m_customHpBarFont; }

    // Mark textures: an empty name clears the slot.
    void setSkullTexture(const std::string& filename);
    void setCrownTexture(const std::string& filename);
    void setHpBarSkinTexture(const std::string& filename);
    void setDirectionArrowTexture(const std::string& filename);
    void setPvpIconTexture(const std::string& filename);
    void setEmblemTexture(const std::string& filename);
    void setIconTexture(const std::string& filename);
    // blink is "true" (the shield flickers), "false" (it does not) or the file of a second
    // picture the shield alternates with.
    void setShieldTexture(const std::string& filename, const std::string& blink);
    const TexturePtr& getSkullTexture() const { return m_skullTexture; }
    const TexturePtr& getCrownTexture() const { return m_crownTexture; }
    const TexturePtr& getHpBarSkinTexture() const { return m_hpBarSkinTexture; }
    const TexturePtr& getDirectionArrowTexture() const { return m_directionArrowTexture; }
    const TexturePtr& getPvpIconTexture() const { return m_pvpIconTexture; }
    const TexturePtr& getEmblemTexture() const { return m_emblemTexture; }
    const TexturePtr& getIconTexture() const { return m_iconTexture; }
    const TexturePtr& getShieldTexture() const { return m_shieldTexture; }
    const TexturePtr& getShieldBlinkTexture() const { return m_shieldBlinkTexture; }
    const TexturePtr& getDifficultyLevelsTexture() const { return m_difficultyLevelsTexture; }
    bool isShowingShield() const { return m_showShield; }
    bool getShieldBlinkPhase() const { return m_shieldBlinkPhase; }
    bool isShieldBlinking() const { return m_shieldBlinkRunning; }
    const std::string& getShieldBlinkMode() const { return m_shieldBlinkMode; }
    // Where the last draw put the direction arrow, and its angle in degrees.
    const Rect& getDirectionArrowRect() const { return m_directionArrowRect; }
    void setDirectionArrowRect(const Rect& rect) { m_directionArrowRect = rect; }
    int getDirectionArrowAngle() const { return m_directionArrowAngle; }
    void setDirectionArrowAngle(int angle) { m_directionArrowAngle = angle; }

    // A picture over the creature until duration ms have passed; id 0 ends it.
    void setTextureEffect(uint16_t id, int duration, const Light& light);
    uint16_t getTextureEffectId() const { return m_textureEffectId; }
    const std::string& getTextureEffectPath() const { return m_textureEffectPath; }
    const Light& getTextureEffectLight() const { return m_textureEffectLight; }
    int getTextureEffectDuration() const { return m_textureEffectDuration; }
    const TexturePtr& getTextureEffectTexture() const { return m_textureEffectTexture; }
    const Timer& getTextureEffectTimer() const { return m_textureEffectTimer; }

    bool isRemoved() const { return m_removed; }
    void setInvisible(bool invisible) { m_invisible = invisible; }
    bool isInvisible() const;
    bool canBeSeen() const;

    // Movement state read by the tile, the map and the scripts; the movement code drives it.
    bool isWalking() const { return m_walking; }
    bool isDashing() const { return m_dashing; }
    bool isPathMoving() const { return m_pathMoving; }
    const Point& getWalkOffset() const { return m_walkOffset; }
    Tile* getWalkingTile() const { return m_walkingTile; }
    Kzn::Direction getLastStepDirection() const { return m_lastStepDirection; }
    const Position& getLastStepFromPosition() const { return m_lastStepFromPosition; }
    const Position& getLastStepToPosition() const { return m_lastStepToPosition; }
    int getWalkAnimationPhase() const { return m_walkAnimationPhase; }
    void resetWalkAnimationPhase() { m_walkAnimationPhase = 0; }
    int64_t getWalkTicksElapsed() const { return m_walkTimer.ticksElapsed(); }
    // The time a step lasts at this speed; until the movement code times steps a step takes none.
    virtual int getStepDuration(bool ignoreDiagonal = false, Kzn::Direction direction = Kzn::InvalidDirection, bool exact = true);
    // The part of the running step done, as a real number (0 when a step takes no time).
    double getStepProgress();
    int64_t getStepTicksLeft();
    // Movement (CreatureWalk.cpp). A hop of height pixels over duration ms; ignored while one runs.
    virtual void jump(int height, int duration);
    // A facing the server sends while a step runs waits for the step's end.
    void setTurnDirectionAfterStep(Kzn::Direction direction) { m_turnDirectionAfterStep = direction; }
    Kzn::Direction getTurnDirectionAfterStep() const { return m_turnDirectionAfterStep; }
    int getWalkedPixels() const { return m_walkedPixels; }
    const Position& getWalkingTilePosition() const { return m_walkingTilePosition; }
    const Point& getDashOffset() const { return m_dashOffset; }
    int getDashSector() const { return m_dashSector; }
    int getDashDistance() const { return m_dashDistance; }
    const Point& getPathMoveOffset() const { return m_pathMoveOffset; }
    int getPathLength() const { return m_pathLength; }
    int getPathSegment() const { return m_pathSegment; }
    const std::vector<Point>& getPathOffsets() const { return m_pathOffsets; }
    // Both components carry the height of the hop.
    const PointF& getJumpOffset() const { return m_jumpOffset; }
    bool isJumping() const { return m_jumpOffset != PointF(); }
    // Where names and bars follow the drawn creature: the walk offset less the elevation.
    Point getDrawOffset() const;
    // Set by the server's move message just before the creature reappears.
    void setForceWalk(bool forceWalk) { m_forceWalk = forceWalk; }
    bool isForceWalk() const { return m_forceWalk; }
    void setForceDash(bool forceDash) { m_forceDash = forceDash; }
    bool isForceDash() const { return m_forceDash; }
    // The position remembered by the last disappearance (invalid when none is pending).
    const Position& getOldPosition() const { return m_oldPosition; }
    bool hasOutfitAnimationRestart() const { return m_outfitAnimationRestart; }

    // Drawing (CreatureDraw.cpp): the outfit with its mount, tint and shaders on its square, and
    // the information (bars, names, marks) drawn over the map in a second pass.
    struct FramePhase {
        FrameGroupPtr frameGroup;
        int phase = 0;
    };
    // What a creature widget sets for fitting an outfit into its rectangle; the widget passes
    // itself to drawOutfit.
    class OutfitBox {
    public:
        virtual ~OutfitBox() = default;
        virtual float getCreatureScale() const = 0;
        virtual bool isCenterCreature() const = 0;
        virtual int getCreatureTopMargin() const = 0;
    };
    void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView) override;
    void internalDrawOutfit(bool animateNonCreature, Kzn::Direction direction, Point dest, float scaleFactor);
    FramePhase getCurrentFrameGroup(ThingType* type, bool restartAnimation);
    void drawOutfit(const Rect& destRect, bool resize, Kzn::Direction direction, const OutfitBox* widget = nullptr);
    void drawInformation(const Point& dest, bool useGray, const Rect& parentRect, int drawFlags);
    // Called last by drawInformation with the rectangle of the bar's back; the local player draws
    // its own overlays there.
    virtual void drawExtras(const Point& dest, bool useGray, const Rect& parentRect, const Rect& backRect, int drawFlags);
    void setDifficulty(uint8_t difficulty) { m_difficulty = difficulty; }
    uint8_t getDifficulty() const { return m_difficulty; }
    void setDynamicDifficulty(bool dynamicDifficulty) { m_dynamicDifficulty = dynamicDifficulty; }
    bool isDynamicDifficulty() const { return m_dynamicDifficulty; }
    void setHealthBarStyle(uint8_t style) { m_healthBarStyle = style; }
    uint8_t getHealthBarStyle() const { return m_healthBarStyle; }
    void setHideNames(uint8_t hideNames) { m_hideNames = hideNames; }
    uint8_t getHideNames() const { return m_hideNames; }
    // The name of a picture under "/images/game/interaction/", as the server sends it.
    void setMonsterText(const std::string& text) { m_monsterText = text; }
    const std::string& getMonsterText() const { return m_monsterText; }
    void setDisconnected(bool disconnected) { m_disconnected = disconnected; }
    bool isDisconnected() const { return m_disconnected; }
    // The server's style byte is kept as sent: only style 1 draws the blue bar.
    void setProgressBar(bool shown, uint8_t value, uint8_t style, const Point& offset);
    void setProgressBarShown(bool shown) { m_progressBarShown = shown; }
    bool isProgressBarShown() const { return m_progressBarShown; }
    bool isProgressBarBlue() const { return m_progressBarStyle == 1; }
    uint8_t getProgressBarValue() const { return m_progressBarValue; }
    uint8_t getProgressBarStyle() const { return m_progressBarStyle; }
    const Point& getProgressBarOffset() const { return m_progressBarOffset; }
    // A program of g_shaders drawn over the outfit, its "time" counted from now; empty for none.
    void setShader(const std::string& name);
    const std::string& getShaderName() const { return m_shaderName; }
    uint8_t getBarFrame() const { return m_barFrame; }

protected:
    // The steps of the movement; the local player overrides some for its prewalk.
    virtual void updateWalkAnimation(int pixelsWalked);
    virtual void updateWalkOffset(int pixelsWalked);
    virtual void updateDashOffset(int pixels);
    virtual void updatePathMoveOffset(int pixels);
    virtual void nextDashUpdate();
    virtual void nextPathMoveUpdate();
    virtual void updateWalk();
    virtual void updateDash();
    virtual void updatePathMove();
    virtual void terminateWalk();
    virtual void terminateDash();
    virtual void terminatePathMove();
    // Lists the creature on the square its drawn point (the offset of the walk or the dash) lies over.
    void updateWalkingTile(const Point& offset);
    void leaveWalkingTile();
    void updateJump();
    // The walking frames fall back to the standing one a little after a step's last pixel.
    void scheduleWalkFinishAnimation();

    // What getDisplacementX and getDisplacementY answer: unlike getDisplacement they follow a mount.
    Point getAxisDisplacement() const;
    void updateShieldBlink();
    void updateOutfitColor(const Color& start, const Color& target, float stepR, float stepG, float stepB, float stepA, int duration);
    void runDeferredDisappearance();
    static TexturePtr loadTexture(const std::string& filename);

    uint32_t m_id = 0;
    uint32_t m_partyId = 0;
    std::string m_name;
    uint8_t m_healthPercent = 100;
    uint8_t m_energyPercent = 0;
    uint16_t m_level = 0;
    bool m_hideLevel = false;
    bool m_hasBossStatsBar = false;
    uint8_t m_bossBarColor = 0;
    uint8_t m_support = 0;
    bool m_passable = false;
    Kzn::Direction m_direction = Kzn::South;
    Outfit m_outfit;
    Outfit m_oldOutfit;
    Light m_light;
    uint32_t m_speed = 200;
    double m_baseSpeed = 0;
    double m_speedCoefA = -1;
    double m_speedCoefB = -1;
    double m_speedCoefC = -1;

    uint8_t m_skull = 0;
    uint8_t m_shield = 0;
    uint8_t m_emblem = 0;
    uint8_t m_icon = 0;
    uint8_t m_barrierPercent = 0;
    uint8_t m_pvpRank = 0;
    uint8_t m_pvpRankType = 0;
    uint8_t m_rankedCrown = 0;
    uint8_t m_healthBarSkin = 0;

    CachedText m_nameText;
    CachedText m_levelText;
    std::string m_levelTextFontName;
    Color m_informationColor;
    Color m_outfitColor;
    ScheduledEventPtr m_outfitColorUpdateEvent;
    Timer m_outfitColorTimer;
    bool m_showStaticSquare = false;
    Color m_staticSquareColor;
    bool m_showTimedSquare = false;
    Color m_timedSquareColor;
    bool m_showDirectionArrow = false;
    bool m_showShield = true;
    std::string m_shieldBlinkMode;
    bool m_shieldBlinkPhase = false;
    bool m_shieldBlinkRunning = false;
    std::string m_customHpBarImage;
    std::string m_customHpBarFont;
    Rect m_directionArrowRect;
    int m_directionArrowAngle = 0;

    TexturePtr m_emblemTexture;
    TexturePtr m_iconTexture;
    TexturePtr m_pvpIconTexture;
    TexturePtr m_directionArrowTexture;
    TexturePtr m_skullTexture;
    TexturePtr m_shieldTexture;
    TexturePtr m_shieldBlinkTexture;
    TexturePtr m_difficultyLevelsTexture;
    TexturePtr m_hpBarSkinTexture;
    TexturePtr m_crownTexture;

    uint16_t m_textureEffectId = 0;
    std::string m_textureEffectPath;
    Light m_textureEffectLight;
    int m_textureEffectDuration = 0;
    TexturePtr m_textureEffectTexture;
    Timer m_textureEffectTimer;
    ScheduledEventPtr m_textureEffectEndEvent;

    bool m_removed = true;
    bool m_invisible = false;
    Position m_oldPosition;
    EventPtr m_disappearEvent;

    // Movement state.
    bool m_walking = false;
    Timer m_walkTimer;
    Point m_walkOffset;
    Tile* m_walkingTile = nullptr;
    Kzn::Direction m_lastStepDirection = Kzn::InvalidDirection;
    Position m_lastStepFromPosition;
    Position m_lastStepToPosition;
    int m_walkAnimationPhase = 0;
    bool m_outfitAnimationRestart = false;
    bool m_dashing = false;
    bool m_pathMoving = false;
    bool m_forceWalk = false;
    bool m_forceDash = false;
    int m_walkedPixels = 0;
    Kzn::Direction m_turnDirectionAfterStep = Kzn::InvalidDirection;
    Position m_walkingTilePosition;
    Timer m_footTimer;
    ScheduledEventPtr m_walkUpdateEvent;
    ScheduledEventPtr m_walkFinishAnimEvent;
    Timer m_dashTimer;
    int m_dashedPixels = 0;
    Point m_dashOffset;
    int m_dashSector = 0;
    int m_dashDistance = 0;
    Position m_dashFromPosition;
    Position m_dashToPosition;
    ScheduledEventPtr m_dashUpdateEvent;
    Timer m_pathMoveTimer;
    std::vector<Point> m_pathOffsets;
    int m_pathDuration = 0;
    int m_pathLength = 0;
    int m_pathSegment = 0;
    float m_pathSegmentEnd = 0;
    int m_pathSegmentStartPixels = 0;
    int m_pathMovedPixels = 0;
    float m_pathAngle = 0;
    Point m_pathMoveOffset;
    ScheduledEventPtr m_pathMoveUpdateEvent;
    float m_jumpHeight = 0;
    float m_jumpDuration = 0;
    PointF m_jumpOffset;
    Timer m_jumpTimer;
    ScheduledEventPtr m_jumpEvent;
    // The step interval last worked out from the speed formula, with what it came from: the
    // logarithm is taken again only when one of them changes.
    struct StepInterval {
        int speed = -1;
        double coefA = 0;
        double coefB = 0;
        double coefC = 0;
        int interval = 1;
    };
    StepInterval m_stepInterval;
    // One walk update asks for the step's duration up to three times, and nothing it depends on
    // (speed, formula, the last step, the destination's ground) changes in between unless the
    // step ends (which calls out to the session and scripts), a new one starts or an item is
    // switched: while held, the first answer serves the rest of the update.
    bool m_stepDurationHeld = false;
    int m_heldStepDuration = -1;
    class HeldStepDuration;
    // Without the diagonal's factor.
    int straightStepDuration(Kzn::Direction direction, bool exact);

    // The progress bar above the creature, or the local player's movement steps in its place.
    void drawProgressBar(const Point& dest);

    // Drawing state.
    uint8_t m_difficulty = 0;
    bool m_dynamicDifficulty = false;
    uint8_t m_healthBarStyle = 0;
    uint8_t m_hideNames = 0;
    std::string m_monsterText;
    bool m_monsterTextRefusalLogged = false;
    bool m_disconnected = false;
    bool m_progressBarShown = false;
    uint8_t m_progressBarValue = 0;
    uint8_t m_progressBarStyle = 0;
    Point m_progressBarOffset;
    std::string m_shaderName;
    Timer m_shaderTimer;
    uint8_t m_barFrame = 0;
    // When the shown frame of the animated bar began; -1 while the bar does not animate.
    int64_t m_barFrameTime = -1;
    // The name font the last information drawing chose, so that a frame fetches it only on change.
    std::string m_nameFontName;
    // The effect the outfit shows for its facing: an Effect, made on first need.
    ThingPtr m_clippedEffect;
};
