#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/core/Timer.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/CachedText.h"
#include "framework/graphics/declarations.h"
#include "framework/ui/declarations.h"

#include "client/objects/Creature.h"
#include "client/objects/LightView.h"
#include "client/objects/Position.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class MapView;
using MapViewPtr = stdext::shared_object_ptr<MapView>;

// The part of the map around a camera, drawn floor by floor into an off-screen frame buffer at
// tile-size resolution and then scaled once into its widget's rectangle, with names, bars, light,
// texts, markers and pinned widgets drawn on top at screen resolution. The tiles to draw are kept
// between frames in drawing order and gathered again only when the map or the camera says so.
// The class is spread by concern: geometry, camera and pinned widgets (MapView.cpp), the visible
// tiles (MapViewCache.cpp) and the frame (MapViewDraw.cpp). Main thread only.
class MapView : public LuaObject, public Map::ViewListener {
public:
    enum ViewMode { NearView = 0, MidView = 1, FarView = 2, HugeView = 3 };

    // A widget scripts pinned to a map position; expiry in wall-clock seconds, 0 for never.
    struct WidgetRecord {
        UIWidgetPtr widget;
        int64_t expiry = 0;
        Position position;
        Point offset;
        bool flag = false;
    };
    struct IdHash {
        size_t operator()(const std::string& id) const;
    };
    using WidgetTable = std::unordered_map<std::string, WidgetRecord, IdHash>;
    // Wall-clock seconds; a test hands in its own.
    using SecondsSource = std::function<int64_t()>;

    // A huge-mode build stops once the cache holds more tiles than this; the rest follows on the
    // next frames.
    static constexpr size_t kMaxTilesPerHugeBuild = 7168;
    static constexpr int kTileSizes[] = { 1, 2, 4, 8, 16, 32 };

    // The owner is the map widget; the view does not keep it alive (the widget owns the view).
    explicit MapView(UIWidget* owner = nullptr);
    ~MapView() override;

    void draw(const Rect& rect);

    // Geometry.
    void setVisibleDimension(const Size& visibleDimension);
    void updateGeometry(const Size& visibleDimension, const Size& optimizedSize);
    Rect getFramebufferSourceRect(const Size& destSize);
    Position pointToPosition(const Point& point, const Size& mapSize);
    Point transformPositionTo2D(const Position& position, const Position& relativePosition) const;
    const Size& getVisibleDimension() const { return m_visibleDimension; }
    const Size& getDrawDimension() const { return m_drawDimension; }
    const Size& getOptimizedSize() const { return m_optimizedSize; }
    int getTileSize() const { return m_tileSize; }
    const Point& getVisibleCenterOffset() const { return m_visibleCenterOffset; }
    const Point& getVirtualCenterOffset() const { return m_virtualCenterOffset; }

    // Camera.
    Position getCameraPosition() const;
    void followCreature(const CreaturePtr& creature);
    void setCameraPosition(const Position& position);
    const Position& getCustomCameraPosition() const { return m_customCameraPosition; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    bool isFollowingCreature() const { return m_followingCreature && m_follow; }
    bool isInRange(const Position& position) const;
    void movePixels(int dx, int dy);
    void setMoveOffset(const Point& offset);
    const Point& getMoveOffset() const { return m_moveOffset; }

    // Floors.
    int calcFirstVisibleFloor() const;
    int calcLastVisibleFloor() const;
    int getCachedFirstVisibleFloor() const { return m_cachedFirstVisibleFloor; }
    int getCachedLastVisibleFloor() const { return m_cachedLastVisibleFloor; }
    void lockVisibleFloor(int floor);
    void unlockVisibleFloor();
    int getLockedFirstVisibleFloor() const { return m_lockedFirstVisibleFloor; }

    // The visible tiles cache.
    void updateVisibleTilesCache(int start = 0);
    void requestVisibleTilesCacheUpdate() override { m_mustUpdateVisibleTilesCache = true; }
    bool mustUpdateVisibleTilesCache() const { return m_mustUpdateVisibleTilesCache; }
    bool mustDrawVisibleTilesCache() const { return m_mustDrawVisibleTilesCache; }
    bool mustCleanFramebuffer() const { return m_mustCleanFramebuffer; }
    int getUpdateTilesPosition() const { return m_updateTilesPos; }
    // A huge-mode build stopped early and continues on the next draw.
    bool isCacheBuildPending() const { return m_cacheBuildPending; }
    const std::vector<TilePtr>& getCachedVisibleTiles() const { return m_cachedVisibleTiles; }
    const CreatureVector& getCachedFloorVisibleCreatures() const { return m_cachedFloorVisibleCreatures; }
    const std::vector<Point>& getSpiral() const { return m_spiral; }

    // Settings.
    void setMultifloor(bool enable);
    bool isMultifloor() const { return m_multifloor; }
    void setAnimated(bool animated);
    bool isAnimated() const { return m_animated; }
    void setViewMode(ViewMode mode);
    ViewMode getViewMode() const { return m_viewMode; }
    void setAutoViewMode(bool enable);
    bool isAutoViewMode() const { return m_autoViewMode; }
    void setDrawFlags(uint32_t flags);
    uint32_t getDrawFlags() const { return m_drawFlags; }
    void setDrawTexts(bool enable) { m_drawTexts = enable; }
    bool isDrawingTexts() const { return m_drawTexts; }
    void setDrawNames(bool enable) { m_drawNames = enable; }
    bool isDrawingNames() const { return m_drawNames; }
    void setDrawHealthBars(bool enable) { m_drawHealthBars = enable; }
    bool isDrawingHealthBars() const { return m_drawHealthBars; }
    void setDrawLights(bool enable);
    bool isDrawingLights() const { return m_drawLights; }
    void setAddLightMethod(bool add);
    bool isAddLightMethod() const { return m_blendEquation == Painter::BlendEquation::Add; }
    const LightViewPtr& getLightView() const { return m_lightView; }
    void setMinimumAmbientLight(float intensity) { m_minimumAmbientLight = intensity; }
    float getMinimumAmbientLight() const { return m_minimumAmbientLight; }
    const AwareRange& getAwareRange() const { return m_awareRange; }
    void setShader(const PainterShaderProgramPtr& shader, float fadeout, float fadein);
    const PainterShaderProgramPtr& getShader() const { return m_shader; }
    const PainterShaderProgramPtr& getNextShader() const { return m_nextShader; }
    bool isShaderSwitchDone() const { return m_shaderSwitchDone; }
    // The opacity the last frame drew the picture with while a shader faded.
    float getShaderFade() const { return m_shaderFade; }
    const FrameBufferPtr& getFramebuffer() const { return m_framebuffer; }
    UIWidget* getOwner() const { return m_owner; }
    void setOwner(UIWidget* owner) { m_owner = owner; }

    // Widgets pinned to map positions.
    void addWidget(
        const std::string& id, const UIWidgetPtr& widget, const Position& position, uint32_t duration, const Point& offset, bool flag);
    UIWidgetPtr getWidgetById(const std::string& id) const;
    bool removeWidgetById(const std::string& id);
    void destroyWidgets();
    const WidgetTable& getWidgets() const { return m_widgets; }
    void setWallClock(SecondsSource source) { m_wallClock = std::move(source); }
    int64_t wallClockSeconds() const;

    // The picture and shift an effect on a creature takes for the way the creature faces; none
    // when the effect does not turn (or not for that facing).
    struct TurnedEffect {
        uint32_t id;
        Point displacement;
        bool moves;
    };
    static std::optional<TurnedEffect> turnedEffect(uint32_t id, Kzn::Direction direction);

    // The fog of the last frame (for tests and scripts): its opacity and whether its timer runs.
    float getFogOpacity() const { return m_fogOpacity; }
    bool isFogRunning() const { return m_fogTimer.running(); }
    // The floor text under the quest arrow, as last laid out.
    const CachedText& getFloorText() const { return m_floorText; }
    int getFloorTextLayouts() const { return m_floorTextLayouts; }

private:
    struct FrameState;

    int firstFloorSeenFrom(const Position& camera) const;
    void gatherFloorDiagonally(int floor, const Position& camera, int start);
    void gatherFloorInSpiral(int floor, const Position& camera, bool& stopped);
    void rebuildSpiral();
    // Whether the tile at the square of frame-buffer tile (ix, iy) on floor iz is cached; the
    // answer says whether the square counts as visited.
    enum class Visit { Empty, Skipped, Accepted };
    Visit visitSquare(int ix, int iy, int floor, const Position& camera, bool skipCovered);
    // The squares of the floors a diagonal gather visits, with one more column to the left and
    // row above, each looked up and asked whether it is fully opaque once: the squares that may
    // cover a square lie in its cell and the cells to its left and above on the floors above, and
    // each of them is asked by every floor below it. Any other position goes to the map.
    struct GatheredSquare {
        const TilePtr* tile;
        bool opaque;
    };
    void fillGatherGrid(const Position& camera);
    // The grid's cell of the position, or null outside it.
    const GatheredSquare* gatheredSquare(const Position& pos) const;

    // Whether the cached tile at the index is covered by a full ground above, answered once per
    // generation of the map's grounds (and of the thing types).
    bool isCachedTileCovered(size_t index);

    void prepareLight(FrameState& frame);
    void drawFloors(FrameState& frame);
    void collectMarkers(FrameState& frame, Tile* tile);
    void drawAttachedEffects(FrameState& frame, int floor);
    float runShaderFade();
    void bindMapShader(FrameState& frame);
    void runFog();
    void drawCreatureInformation(FrameState& frame);
    void drawTexts(FrameState& frame);
    void drawMarkers(FrameState& frame);
    void drawQuestArrow(FrameState& frame);
    static std::optional<std::pair<float, float>> borderCrossing(const Rect& rect, const Point& target);
    void drawAnimatedTexts(FrameState& frame);
    void drawPinnedWidgets(FrameState& frame);
    Point screenPoint(const FrameState& frame, const Position& position) const;

    WidgetTable m_widgets;
    UIWidget* m_owner = nullptr;
    int m_lockedFirstVisibleFloor = -1;
    int m_cachedFirstVisibleFloor = 7;
    int m_cachedLastVisibleFloor = 7;
    int m_tileSize = 0;
    int m_updateTilesPos = 0;
    Size m_drawDimension { -1, -1 };
    Size m_visibleDimension { -1, -1 };
    Size m_optimizedSize;
    Point m_virtualCenterOffset;
    Point m_visibleCenterOffset;
    Point m_moveOffset;
    Position m_customCameraPosition;
    bool m_mustUpdateVisibleTilesCache = true;
    bool m_mustDrawVisibleTilesCache = true;
    bool m_mustCleanFramebuffer = true;
    bool m_multifloor = true;
    bool m_animated = true;
    bool m_autoViewMode = true;
    bool m_drawTexts = true;
    bool m_drawNames = true;
    bool m_drawHealthBars = true;
    bool m_drawLights = false;
    AwareRange m_awareRange;
    bool m_follow = true;
    std::vector<TilePtr> m_cachedVisibleTiles;
    // Beside each cached tile: 0 not asked yet, else 1 plus whether it is covered. Every square
    // of every frame asks, and the answer walks up to seven floors of squares.
    std::vector<uint8_t> m_coveredAnswers;
    uint32_t m_coveredGroundGeneration = 0;
    uint32_t m_coveredThingsGeneration = 0;
    CreatureVector m_cachedFloorVisibleCreatures;
    CreaturePtr m_followingCreature;
    FrameBufferPtr m_framebuffer;
    PainterShaderProgramPtr m_shader;
    ViewMode m_viewMode = NearView;
    uint32_t m_drawFlags = 0;
    LightViewPtr m_lightView;
    // Kept while lights are off, and handed to the next light view.
    Painter::BlendEquation m_blendEquation = Painter::BlendEquation::Add;
    float m_minimumAmbientLight = 0.0f;
    Timer m_fadeTimer;
    Timer m_fogTimer;
    float m_fogIntensity = 0.0f;
    float m_fogOpacity = 1.0f;
    float m_fogEndStart = 0.0f;
    PainterShaderProgramPtr m_nextShader;
    float m_fadeInTime = 0.0f;
    float m_fadeOutTime = 0.0f;
    bool m_shaderSwitchDone = true;
    float m_shaderFade = 1.0f;

    // A huge-mode build resumes each floor where it left it; one index for all floors would make
    // the floors after the first begin past their centre squares.
    std::array<int, Map::kFloors> m_floorResume {};
    bool m_cacheBuildPending = false;
    std::vector<GatheredSquare> m_gatherGrid;
    Position m_gatherCamera;
    // Each view walks its own spiral, fitted to its own draw dimension.
    std::vector<Point> m_spiral;
    SecondsSource m_wallClock;
    CachedText m_floorText;
    int m_floorTextLayouts = 0;
};
