/*
 * Fits the map picture to its frame buffer, tracks where the camera stands and which floors it
 * sees, and holds the widgets pinned to map positions. A new visible size goes through
 * setVisibleDimension into updateGeometry, which derives tile size, draw dimension, centre offset
 * and view mode together; the conversions between map squares, buffer pixels and widget points
 * read those values and must agree on them. The camera is a followed creature or a stored
 * position, and the floor range follows from it, the floor lock and the multifloor flag. Changes
 * to what is shown only flag the tile cache as stale; no tiles are gathered here.
 */
#include "client/map/MapView.h"

#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/FrameBufferManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/ui/UIWidget.h"

#include "client/things/ShaderManager.h"

#include <algorithm>
#include <cmath>

namespace {

// Walk, dash and move offsets count in tiles of this size, whatever size the buffer currently
// uses, so they are scaled by m_tileSize / 32 before use.
constexpr int kTilePixels = 32;
// Added to an odd visible size, this gives an even draw size, such as 23x19 visible and 26x22
// drawn. The centre offset and pointToPosition rely on that.
constexpr int kDrawMargin = 3;

// The view modes by tile size and tile count; the first row that matches wins.
struct ModeRule {
    int tileSize;
    int maxTiles;
    MapView::ViewMode mode;
    bool multifloor;
};
// Rows of one tile size must stay in rising order of maxTiles, or the wider row would hide the
// narrower one. Tile sizes 1, 2 and 4 have no row and so always end up in HugeView.
constexpr ModeRule kModeRules[] = {
    { 32, 1024, MapView::NearView, true },
    { 32, 4096, MapView::MidView, true },
    { 32, 16384, MapView::FarView, false },
    { 16, 4096, MapView::MidView, true },
    { 16, 16384, MapView::FarView, false },
    { 8, 16384, MapView::FarView, false },
};

// The floor has no upper check because the walk in firstFloorSeenFrom only ever lowers z.
bool leavesMap(int x, int y, int z) { return x < 0 || y < 0 || x > 65535 || y > 65535 || z < 0; }

} // namespace

size_t MapView::IdHash::operator()(const std::string& id) const
{
    uint32_t hash = 2166136261u;
    for (const char c : id) {
        // Without the cast, a char above 127 would be sign-extended where char is signed and would
        // flip the upper bits of the hash too.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

// The order matters: setVisibleDimension passes on m_optimizedSize and resizes the frame buffer,
// so both must be set up before it. Without live graphics the buffer stays null and the geometry
// is still worked out.
MapView::MapView(UIWidget* owner)
    : m_widgets(16)
    , m_owner(owner)
{
    m_awareRange = g_map.getAwareRange();
    m_optimizedSize = Size(m_awareRange.horizontal() * kTilePixels, m_awareRange.vertical() * kTilePixels);
    if (g_graphics.isAlive())
        m_framebuffer = g_framebuffers.createFrameBuffer();
    m_fogTimer.stop();
    setVisibleDimension(Size(23, 19));
    m_shader = g_shaders.getDefaultMapShader();
}

MapView::~MapView()
{
    // The owner normally takes the view off the map's list first; a view dropped some other way
    // must not stay behind on it.
    g_map.removeMapView(this);
}

// Odd sizes leave one middle tile for the camera. A refused size is logged and the former geometry
// stays in force.
void MapView::setVisibleDimension(const Size& visibleDimension)
{
    if (visibleDimension == m_visibleDimension)
        return;
    if (visibleDimension.width() % 2 != 1 || visibleDimension.height() % 2 != 1) {
        g_logger.logWithTrace(Fw::LogError, "visible dimension must be odd", "MapView::setVisibleDimension");
        return;
    }
    if (visibleDimension.width() < 3 || visibleDimension.height() < 3) {
        g_logger.logWithTrace(Fw::LogError, "reach max zoom in", "MapView::setVisibleDimension");
        return;
    }
    updateGeometry(visibleDimension, m_optimizedSize);
}

// Works in locals and stores the results only once a tile size is found, so a failure leaves the
// old geometry whole.
void MapView::updateGeometry(const Size& visibleDimension, const Size& optimizedSize)
{
    const Size drawDimension = visibleDimension + Size(kDrawMargin, kDrawMargin);
    // Without a graphics manager no limit is known yet; the buffer then takes any size.
    const int maxTextureSize = g_graphics.getMaxTextureSize();
    int tileSize = 0;
    // Sizes are tried from small to large, and the last one that fits the texture limit is kept.
    // The search ends at the first whose visible part, without the margin, exceeds the optimized
    // size both ways. For 41x31 tiles and an optimized size of 576x448, 8 gives 328x248 and goes
    // on, while 16 gives 656x496 and stops.
    for (const int candidate : kTileSizes) {
        const Size bufferSize(drawDimension.width() * candidate, drawDimension.height() * candidate);
        if (maxTextureSize > 0 && (bufferSize.width() > maxTextureSize || bufferSize.height() > maxTextureSize))
            break;
        tileSize = candidate;
        if (optimizedSize.width() < bufferSize.width() - kDrawMargin * candidate
            && optimizedSize.height() < bufferSize.height() - kDrawMargin * candidate)
            break;
    }
    // Not even one pixel per tile fits into a texture.
    if (tileSize == 0) {
        g_logger.logWithTrace(Fw::LogError, "reached max zoom out", "MapView::updateGeometry");
        return;
    }

    // The buffer column and row of the camera's tile: a 26x22 draw dimension gives (12, 10).
    const Point centerOffset(drawDimension.width() / 2 - 1, drawDimension.height() / 2 - 1);
    ViewMode viewMode = m_viewMode;
    if (m_autoViewMode) {
        // A huge dimension (a script's zoom far out) would overflow an int.
        const int64_t tiles = int64_t(visibleDimension.width()) * visibleDimension.height();
        // Stands when no rule matches. In automatic mode this block also overwrites whatever
        // setMultifloor or setViewMode chose before.
        viewMode = HugeView;
        m_multifloor = false;
        for (const ModeRule& rule : kModeRules) {
            if (rule.tileSize == tileSize && tiles <= rule.maxTiles) {
                viewMode = rule.mode;
                m_multifloor = rule.multifloor;
                break;
            }
        }
    }

    m_viewMode = viewMode;
    m_visibleDimension = visibleDimension;
    m_drawDimension = drawDimension;
    m_tileSize = tileSize;
    m_virtualCenterOffset = centerOffset;
    m_visibleCenterOffset = centerOffset;
    m_optimizedSize = optimizedSize;
    if (m_framebuffer)
        m_framebuffer->resize(Size(drawDimension.width() * tileSize, drawDimension.height() * tileSize));
    requestVisibleTilesCacheUpdate();
}

// Picks the part of the buffer to show: the visible tiles, shifted by the walk and move offsets
// and trimmed to the shape of the destination so that the picture is not stretched.
Rect MapView::getFramebufferSourceRect(const Size& destSize)
{
    const float scale = m_tileSize / static_cast<float>(kTilePixels);
    // With a margin of 3 this is one tile each way. For 23 visible columns it starts at column 1,
    // which puts the camera's column 12 in the middle.
    Point offset(static_cast<int>((m_drawDimension.width() - m_visibleDimension.width() - 1) * 0.5f) * m_tileSize,
        static_cast<int>((m_drawDimension.height() - m_visibleDimension.height() - 1) * 0.5f) * m_tileSize);
    if (isFollowingCreature())
        offset += m_followingCreature->getWalkOffset() * scale + m_followingCreature->getDashOffset() * scale;
    if (m_moveOffset != Point(0, 0))
        offset += m_moveOffset * scale;

    const Size srcSize(m_visibleDimension.width() * m_tileSize, m_visibleDimension.height() * m_tileSize);
    Size fit = srcSize;
    if (destSize.width() != 0 && destSize.height() != 0) {
        // The width that would match the full source height. For a 736x608 source and an 800x600
        // destination it is 810, too wide, so the full width is kept and the height becomes 552;
        // the 56 rows left over are split evenly above and below.
        const int widthForHeight = srcSize.height() * destSize.width() / destSize.height();
        if (widthForHeight <= srcSize.width())
            fit = Size(widthForHeight, srcSize.height());
        else
            fit = Size(srcSize.width(), srcSize.width() * destSize.height() / destSize.width());
    }
    const int left = offset.x + static_cast<int>(std::floor((srcSize.width() - fit.width()) * 0.5f));
    const int top = offset.y + static_cast<int>(std::floor((srcSize.height() - fit.height()) * 0.5f));
    return Rect(left, top, fit.width(), fit.height());
}

// Runs the drawing backwards: from widget point to buffer pixel through the same source rectangle,
// then to a tile, then to a square on the camera's floor. Gives an invalid position when the
// camera is invalid or the map size is empty.
Position MapView::pointToPosition(const Point& point, const Size& mapSize)
{
    const Position camera = getCameraPosition();
    if (!camera.isValid() || mapSize.width() <= 0 || mapSize.height() <= 0)
        return Position();
    const Rect src = getFramebufferSourceRect(mapSize);
    const int fx = static_cast<int>(src.width() / static_cast<float>(mapSize.width()) * point.x) + src.left();
    const int fy = static_cast<int>(src.height() / static_cast<float>(mapSize.height()) * point.y) + src.top();
    // Since the draw dimension is even, this equals the buffer column minus the centre offset:
    // with 26 columns, column 12 gives 12 + 2 + 12 - 26 = 0, the camera's own column.
    const int tx = m_visibleCenterOffset.x + 2 + fx / m_tileSize - m_drawDimension.width();
    const int ty = m_visibleCenterOffset.y + 2 + fy / m_tileSize - m_drawDimension.height();
    const int x = tx + camera.x;
    const int y = ty + camera.y;
    // Either coordinate off the west or north edge lies outside the map; wrapping it would name
    // a square at the far edge instead.
    if (x < 0 || y < 0)
        return Position();
    const Position position(x % 65536, y % 65536, camera.z);
    return position.isValid() ? position : Position();
}

Point MapView::transformPositionTo2D(const Position& position, const Position& relativePosition) const
{
    // Each floor up moves a square one tile left and up. Seen from floor 7, the square straight
    // above on floor 6 lands in column 11 instead of 12.
    const int dz = position.z - relativePosition.z;
    return Point((m_virtualCenterOffset.x + position.x - relativePosition.x + dz) * m_tileSize,
        (m_virtualCenterOffset.y + position.y - relativePosition.y + dz) * m_tileSize);
}

Position MapView::getCameraPosition() const
{
    if (isFollowingCreature())
        return m_followingCreature->getPosition();
    return m_customCameraPosition;
}

// A null creature leaves the view on the custom position, as isFollowingCreature needs both the
// flag and a creature.
void MapView::followCreature(const CreaturePtr& creature)
{
    m_follow = true;
    m_followingCreature = creature;
    requestVisibleTilesCacheUpdate();
}

void MapView::setCameraPosition(const Position& position)
{
    // Only the flag is dropped; the creature stays stored and getFollowingCreature still returns
    // it.
    m_follow = false;
    m_customCameraPosition = position;
    requestVisibleTilesCacheUpdate();
}

bool MapView::isInRange(const Position& position) const
{
    // The range is narrower than the aware range, by one tile on the left and top and two on the
    // right and bottom. The unsigned casts need those sides to be at least 1 and 2.
    const Position camera = getCameraPosition();
    return camera.isValid()
        && camera.isInRange(position, static_cast<uint16_t>(m_awareRange.left - 1), static_cast<uint16_t>(m_awareRange.right - 2),
            static_cast<uint16_t>(m_awareRange.top - 1), static_cast<uint16_t>(m_awareRange.bottom - 2));
}

// Carries whole tiles of the offset into the custom camera position and keeps the rest as pixels.
// The cache is flagged only when a tile border was crossed.
void MapView::movePixels(int dx, int dy)
{
    m_moveOffset += Point(dx, dy);
    bool moved = false;
    auto settle = [&](int& offset, int32_t& coordinate) {
        if (offset <= -kTilePixels || offset >= kTilePixels) {
            // Division and remainder both round toward zero, so they match for negative offsets:
            // -40 moves the camera by -1 and leaves -8.
            coordinate += offset / kTilePixels;
            offset %= kTilePixels;
            moved = true;
        }
    };
    settle(m_moveOffset.x, m_customCameraPosition.x);
    settle(m_moveOffset.y, m_customCameraPosition.y);
    if (moved)
        requestVisibleTilesCacheUpdate();
}

// Stores the offset as given; unlike movePixels, it carries nothing into the camera position.
void MapView::setMoveOffset(const Point& offset)
{
    if (offset == m_moveOffset)
        return;
    m_moveOffset = offset;
    requestVisibleTilesCacheUpdate();
}

// A lock wins over everything else, then comes floor 7 for an invalid camera, then the camera's
// own floor when only one floor is shown. The clamp also catches locks outside the map.
int MapView::calcFirstVisibleFloor() const
{
    int floor = 7;
    if (m_lockedFirstVisibleFloor != -1) {
        floor = m_lockedFirstVisibleFloor;
    } else {
        const Position camera = getCameraPosition();
        if (!camera.isValid())
            floor = 7;
        else if (!m_multifloor)
            floor = camera.z;
        else
            floor = firstFloorSeenFrom(camera);
    }
    return std::clamp(floor, 0, static_cast<int>(Map::kMaxZ));
}

// Smaller z is higher up. Starts from the highest floor allowed and lowers the view to just
// beneath each blocking tile found, so the result only grows and later squares search fewer
// floors.
int MapView::firstFloorSeenFrom(const Position& camera) const
{
    // Underground one sees at most two floors up, and never above the first floor below ground.
    int firstFloor = camera.z > Map::kSeaFloor ? std::max(camera.z - 2, static_cast<int>(Map::kSeaFloor) + 1) : 0;
    for (int dx = -1; dx <= 1 && firstFloor < camera.z; ++dx) {
        for (int dy = -1; dy <= 1 && firstFloor < camera.z; ++dy) {
            const bool center = dx == 0 && dy == 0;
            // Diagonal neighbours are left out: the camera's square always counts, the four beside
            // it only where one can look through.
            const bool orthogonal = (dx == 0) != (dy == 0);
            const Position pos(camera.x + dx, camera.y + dy, camera.z);
            if (!center && !(orthogonal && g_map.isLookPossible(pos)))
                continue;
            const bool lookable = g_map.isLookPossible(pos);
            // Two paths climb together: u goes straight up, while c also steps one square east and
            // south per floor, which is the square drawn at the same place on screen as pos.
            int ux = pos.x, uy = pos.y, uz = pos.z;
            int cx = pos.x, cy = pos.y, cz = pos.z;
            while (true) {
                ++cx;
                ++cy;
                --cz;
                if (leavesMap(cx, cy, cz))
                    break;
                --uz;
                if (leavesMap(ux, uy, uz) || uz < firstFloor)
                    break;
                const Position upper(ux, uy, static_cast<uint8_t>(uz));
                if (const TilePtr& tile = g_map.getTile(upper); tile && tile->blocksFloorView(!lookable)) {
                    // A blocking tile on floor 5 makes 6 the first visible floor.
                    firstFloor = uz + 1;
                    break;
                }
                const Position covered(cx, cy, static_cast<uint8_t>(cz));
                if (const TilePtr& tile = g_map.getTile(covered); tile && tile->blocksFloorView(lookable)) {
                    firstFloor = cz + 1;
                    break;
                }
            }
        }
    }
    return firstFloor;
}

// From the sea floor upward the view reaches down to the sea floor; underground it reaches two
// floors below the camera. A lock further down extends it, and the final max keeps the last floor
// from lying above the first.
int MapView::calcLastVisibleFloor() const
{
    if (!m_multifloor)
        return calcFirstVisibleFloor();
    const Position camera = getCameraPosition();
    int floor = !camera.isValid() || camera.z <= Map::kSeaFloor ? Map::kSeaFloor : camera.z + 2;
    if (m_lockedFirstVisibleFloor != -1)
        floor = std::max(floor, m_lockedFirstVisibleFloor);
    floor = std::clamp(floor, 0, static_cast<int>(Map::kMaxZ));
    return std::max(floor, calcFirstVisibleFloor());
}

void MapView::lockVisibleFloor(int floor)
{
    // -1 is the mark for no lock, so passing it here unlocks.
    m_lockedFirstVisibleFloor = floor;
    requestVisibleTilesCacheUpdate();
}

void MapView::unlockVisibleFloor()
{
    m_lockedFirstVisibleFloor = -1;
    requestVisibleTilesCacheUpdate();
}

void MapView::setMultifloor(bool enable)
{
    m_multifloor = enable;
    requestVisibleTilesCacheUpdate();
}

void MapView::setAnimated(bool animated)
{
    m_animated = animated;
    requestVisibleTilesCacheUpdate();
}

void MapView::setViewMode(ViewMode mode)
{
    m_viewMode = mode;
    requestVisibleTilesCacheUpdate();
}

// Turning this on applies the rules at once; turning it off keeps the mode and multifloor flag
// last chosen.
void MapView::setAutoViewMode(bool enable)
{
    m_autoViewMode = enable;
    if (enable)
        updateGeometry(m_visibleDimension, m_optimizedSize);
}

void MapView::setDrawFlags(uint32_t flags)
{
    m_drawFlags = flags;
    requestVisibleTilesCacheUpdate();
}

// The light view exists only while lights are on, so each new one must be given the remembered
// blend equation.
void MapView::setDrawLights(bool enable)
{
    if (enable == m_drawLights)
        return;
    if (enable) {
        m_lightView = LightViewPtr(new LightView);
        m_lightView->setBlendEquation(m_blendEquation);
    } else {
        m_lightView = nullptr;
    }
    m_drawLights = enable;
}

void MapView::setAddLightMethod(bool add)
{
    m_blendEquation = add ? Painter::BlendEquation::Add : Painter::BlendEquation::Max;
    if (m_lightView)
        m_lightView->setBlendEquation(m_blendEquation);
}

void MapView::setShader(const PainterShaderProgramPtr& shader, float fadeout, float fadein)
{
    // The shader is already in place, or already the target of a running switch; going on would
    // restart the fade timer.
    if ((shader == m_shader && m_shaderSwitchDone) || (shader == m_nextShader && !m_shaderSwitchDone))
        return;
    // Fading out needs a current shader, which stays in m_shader while the new one waits in
    // m_nextShader. Otherwise the new shader takes over at once.
    if (fadeout > 0.0f && m_shader) {
        m_nextShader = shader;
        m_shaderSwitchDone = false;
    } else {
        m_shader = shader;
        m_nextShader = nullptr;
        m_shaderSwitchDone = true;
    }
    m_fadeTimer.restart();
    m_fadeInTime = fadein;
    m_fadeOutTime = fadeout;
}

void MapView::addWidget(
    const std::string& id, const UIWidgetPtr& widget, const Position& position, uint32_t duration, const Point& offset, bool flag)
{
    WidgetRecord record;
    record.widget = widget;
    record.expiry = duration > 0 ? wallClockSeconds() + duration : 0;
    record.position = position;
    record.offset = offset;
    record.flag = flag;
    // An id already in the table keeps its old record, expiry included, and the new one is
    // dropped. To replace a widget, remove its id first.
    m_widgets.emplace(id, std::move(record));
}

UIWidgetPtr MapView::getWidgetById(const std::string& id) const
{
    const auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second.widget;
}

// Only unpins the widget, without destroying it as destroyWidgets does; false means the id was
// unknown.
bool MapView::removeWidgetById(const std::string& id) { return m_widgets.erase(id) > 0; }

void MapView::destroyWidgets()
{
    // Destroying a widget may run scripts that touch the table: walk a copy.
    const WidgetTable widgets = std::move(m_widgets);
    // A moved-from table is not guaranteed to be empty. Clearing it before the loop also means
    // that widgets pinned by scripts during the loop are kept.
    m_widgets.clear();
    for (const auto& [id, record] : widgets) {
        if (record.widget)
            record.widget->destroy();
    }
}

// An injected source must count in whole seconds, as addWidget adds its duration to this value.
int64_t MapView::wallClockSeconds() const { return m_wallClock ? m_wallClock() : g_clock.timeSinceEpochMs() / 1000; }
