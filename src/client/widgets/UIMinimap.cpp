/*
 * Draws the map around a camera position and converts between squares and screen points. A new
 * zoom or camera is stored first, then the layout is updated so that position anchors can ask
 * getTileRect for their square again, and the script callback runs last. The base minimap is
 * painted first and the discoverable one, if it exists, over it. The conversions share the camera,
 * the scale and the padding rectangle with the drawing, so a change to one of them has to keep the
 * others in step.
 */
#include "client/widgets/UIMinimap.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/graphics/Painter.h"

#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace {

// Floor numbers fall on the way up, so a camera with a smaller z than this stands above the
// ground.
constexpr uint8_t kGroundFloor = 7;
// How much of the ground floor shows under an upper floor with floor transparency on.
constexpr float kGroundFloorOpacity = 0.3f;

// Takes 32-bit values so that a coordinate outside the 16-bit range is seen here and not wrapped
// into it.
bool onMapCoordinates(int32_t x, int32_t y) { return x >= 0 && x <= 65535 && y >= 0 && y <= 65535; }

// A script's scale is a number of pixels per square in the range the tile arithmetic holds.
bool isUsableScale(float scale) { return std::isfinite(scale) && scale >= UIMinimap::kMinScale && scale <= UIMinimap::kMaxScale; }

// x modulo 65536, for any integer.
int32_t wrapped16(int64_t value) { return static_cast<int32_t>(static_cast<uint16_t>(static_cast<uint64_t>(value))); }

} // namespace

UIMinimap::UIMinimap()
    : m_baseMinimap(new Minimap)
{
    setColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    // The layout is made without a parent; mapAnchorLayout later accepts it only while this widget
    // is its parent.
    setLayout(UILayoutPtr(new UIMapAnchorLayout));
    m_baseMinimap->loadKsmm(kBaseMinimapFile);
}

UIMinimap::~UIMinimap()
{
    // createDiscoverable gave the map a bare pointer, so the map has to let go of it before the
    // last reference here is dropped.
    if (m_discoverableMinimap)
        g_map.removeMinimap(m_discoverableMinimap.get());
    m_discoverableMinimap = nullptr;
    m_baseMinimap = nullptr;
}

void UIMinimap::drawSelf(Fw::DrawPane drawPane)
{
    UIWidget::drawSelf(drawPane);
    if (!(drawPane & Fw::ForegroundPane))
        return;
    const Rect screen = getPaddingRect();
    const float opacity = g_painter->getOpacity();
    if (m_cameraPosition.z < kGroundFloor) {
        // The surface lies under the upper floors, over the widget's colour.
        g_painter->setColor(getColor());
        g_painter->drawFilledRect(screen);
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        // The ground is dimmed relative to the widget's own opacity: at 0.5 it is drawn at 0.15.
        // The saved value is put back afterwards, so the camera's floor is drawn at full widget
        // opacity.
        g_painter->setOpacity(m_floorTransparency ? opacity * kGroundFloorOpacity : opacity);
        drawMinimaps(screen, Position(m_cameraPosition.x, m_cameraPosition.y, kGroundFloor), m_useSepia);
        g_painter->setOpacity(opacity);
    }
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    drawMinimaps(screen, m_cameraPosition, m_useSepia);
}

void UIMinimap::drawMinimaps(const Rect& screen, const Position& center, bool sepia)
{
    // The order matters: the discoverable minimap covers the base one where both have something to
    // draw. Sepia reaches the base alone, which keeps the two apart by colour.
    m_baseMinimap->draw(screen, m_scale, center, sepia);
    if (m_discoverableMinimap)
        m_discoverableMinimap->draw(screen, m_scale, center, false);
}

void UIMinimap::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    struct Key {
        const char* tag;
        std::function<void(UIMinimap&, const KSMLNode&)> apply;
    };
    static const Key kKeys[] = {
        { "zoom", [](UIMinimap& w, const KSMLNode& n) { w.setZoom(n.value<int>()); } },
        { "max-zoom", [](UIMinimap& w, const KSMLNode& n) { w.setMaxZoom(n.value<int>()); } },
        { "min-zoom", [](UIMinimap& w, const KSMLNode& n) { w.setMixZoom(n.value<int>()); } },
        { "map-scale", [](UIMinimap& w, const KSMLNode& n) { w.setScale(n.value<float>()); } },
        { "ignore-color", [](UIMinimap& w, const KSMLNode& n) { w.setIgnoredColor(static_cast<uint8_t>(n.value<int>())); } },
        { "floor-transparency", [](UIMinimap& w, const KSMLNode& n) { w.setFloorTransparency(n.value<bool>()); } },
    };
    // Entries take effect in the order the style lists them, not in table order. With the default
    // bounds, a zoom of 6 written before a max-zoom of 8 is refused, because the limit is still 5
    // when it is checked.
    for (const KSMLNodePtr& node : styleNode->children()) {
        for (const Key& key : kKeys) {
            if (node->tag() == key.tag)
                key.apply(*this, *node);
        }
    }
}

void UIMinimap::onZoomChange(int zoom, int oldZoom) { callScriptField("onZoomChange", zoom, oldZoom); }

void UIMinimap::onCameraPositionChange(const Position& position, const Position& oldPosition)
{
    callScriptField("onCameraPositionChange", position, oldPosition);
}

// Answers true when the zoom already holds, without a callback and without touching the scale, so
// a scale given to setScale survives until the zoom really changes.
bool UIMinimap::setZoom(int zoom)
{
    if (zoom == m_zoom)
        return true;
    if (zoom < m_minZoom || zoom > m_maxZoom)
        return false;
    // Zoom 2 gives 4 pixels per square and zoom -5 gives 1/32. The bounds can be set to anything,
    // so the scale is checked as well: 10 gives 1024 and passes, 11 gives 2048 and is refused.
    const float scale = static_cast<float>(std::ldexp(1.0, zoom));
    if (!isUsableScale(scale)) {
        g_logger.warning(stdext::format("minimap zoom %d is out of the scales a minimap can show", zoom));
        return false;
    }
    const int oldZoom = m_zoom;
    // Zoom and scale change together before the layout update, since anchored children are placed
    // from the new scale. A refused zoom has returned by now and leaves both as they were.
    m_zoom = zoom;
    m_scale = scale;
    updateLayout();
    onZoomChange(zoom, oldZoom);
    return true;
}

// Sets the scale on its own: m_zoom keeps its value and onZoomChange is not called, so getZoom
// need not match the scale afterwards.
void UIMinimap::setScale(float scale)
{
    if (!isUsableScale(scale)) {
        g_logger.warning(stdext::format(
            "minimap scale %f refused: a scale is a number of pixels per square from %f to %f", scale, kMinScale, kMaxScale));
        return;
    }
    m_scale = scale;
}

void UIMinimap::setCameraPosition(const Position& position)
{
    // Copied before the assignment because the callback reports both positions. It runs even when
    // the new position equals the old one.
    const Position oldPosition = m_cameraPosition;
    m_cameraPosition = Position(position.x, position.y, position.z);
    updateLayout();
    onCameraPositionChange(m_cameraPosition, oldPosition);
}

bool UIMinimap::floorUp()
{
    // Worked out as an int so that going up from floor 0 gives -1 and is refused instead of
    // wrapping round to a large floor number.
    const int z = m_cameraPosition.z - 1;
    if (z < 0 || z > 15)
        return false;
    setCameraPosition(Position(m_cameraPosition.x, m_cameraPosition.y, static_cast<uint8_t>(z)));
    return true;
}

bool UIMinimap::floorDown()
{
    // Floor 15 is the lowest one reachable here: 14 still moves down, 15 does not.
    if (m_cameraPosition.z > 14)
        return false;
    setCameraPosition(Position(m_cameraPosition.x, m_cameraPosition.y, static_cast<uint8_t>(m_cameraPosition.z + 1)));
    return true;
}

// Floors are not compared here; getTileRect does that before it calls this.
Point UIMinimap::getTilePoint(const Position& pos) const
{
    if (!onMapCoordinates(pos.x, pos.y) || !onMapCoordinates(m_cameraPosition.x, m_cameraPosition.y))
        return Point(-1, -1);
    return Minimap::positionToPoint(pos, getPaddingRect(), m_cameraPosition, m_scale);
}

Rect UIMinimap::getTileRect(const Position& pos) const
{
    const Rect screen = getPaddingRect();
    if (!screen.isValid() || m_cameraPosition.z != pos.z || !onMapCoordinates(pos.x, pos.y)
        || !onMapCoordinates(m_cameraPosition.x, m_cameraPosition.y))
        return Rect();
    const Point point = getTilePoint(pos);
    // The corners lie this far apart around the point. Scale 1 gives 31, so the rectangle runs
    // from 15 before the point to 16 past it; scale 1/32, the default smallest zoom, gives 0 and
    // both corners fall on the point.
    const int side = static_cast<int>(32 * m_scale) - 1;
    const Point topLeft(point.x - side / 2, point.y - side / 2);
    return Rect(topLeft, topLeft + Point(side, side));
}

Position UIMinimap::getTilePosition(const Point& mousePos) const
{
    const Rect screen = getPaddingRect();
    if (!screen.isValid() || !onMapCoordinates(m_cameraPosition.x, m_cameraPosition.y))
        return Position();
    const Rect area = Minimap::getVisibleArea(screen, m_scale, m_cameraPosition);
    // The visible area holds whole squares and can be larger than the screen; half of the excess
    // hangs over on each side. An area of 27 squares at scale 4 takes 108 pixels, so on a screen
    // 100 wide the offset is 4, and a point 10 pixels in falls in column (10 + 4) / 4 = 3 of the
    // area.
    const int64_t offX = (static_cast<int64_t>(area.width() * m_scale) - screen.width()) / 2;
    const int64_t offY = (static_cast<int64_t>(area.height() * m_scale) - screen.height()) / 2;
    const double x = std::trunc((double(mousePos.x) - screen.left() + double(offX)) / m_scale) + area.left();
    const double y = std::trunc((double(mousePos.y) - screen.top() + double(offY)) / m_scale) + area.top();
    // A point far off the widget at the smallest scale lies beyond int64; such a point names
    // some square all the same, as every other point does.
    const auto whole = [](double v) { return static_cast<int64_t>(std::fmod(v, 65536.0)); };
    // Squares beyond the map's edge wrap round: column -3 becomes 65533.
    return Position(wrapped16(whole(x)), wrapped16(whole(y)), m_cameraPosition.z);
}

void UIMinimap::anchorPosition(
    const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    if (const UIMapAnchorLayoutPtr layout = mapAnchorLayout(anchoredWidget, "anchorPosition"))
        layout->addPositionAnchor(anchoredWidget, anchoredEdge, hookedPosition, hookedEdge);
}

void UIMinimap::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    const UIMapAnchorLayoutPtr layout = mapAnchorLayout(anchoredWidget, "fillPosition");
    if (!layout)
        return;
    // Each edge is tied to the same edge of the square, so the widget takes the square's size and
    // changes with the scale.
    layout->addPositionAnchor(anchoredWidget, Fw::AnchorLeft, hookedPosition, Fw::AnchorLeft);
    layout->addPositionAnchor(anchoredWidget, Fw::AnchorRight, hookedPosition, Fw::AnchorRight);
    layout->addPositionAnchor(anchoredWidget, Fw::AnchorTop, hookedPosition, Fw::AnchorTop);
    layout->addPositionAnchor(anchoredWidget, Fw::AnchorBottom, hookedPosition, Fw::AnchorBottom);
}

void UIMinimap::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    const UIMapAnchorLayoutPtr layout = mapAnchorLayout(anchoredWidget, "centerInPosition");
    if (!layout)
        return;
    // Ties the two centres alone, which leaves the widget's size free of the scale.
    layout->addPositionAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedPosition, Fw::AnchorHorizontalCenter);
    layout->addPositionAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedPosition, Fw::AnchorVerticalCenter);
}

UIMapAnchorLayoutPtr UIMinimap::mapAnchorLayout(const UIWidgetPtr& anchoredWidget, const char* operation) const
{
    // The squares are worked out from this widget's own padding rectangle, so anchoring it to one
    // of them would make its place depend on itself.
    if (anchoredWidget.get() == this) {
        g_logger.warning(stdext::format("%s: minimap '%s' cannot be anchored to its own positions", operation, getId()));
        return nullptr;
    }
    auto* layout = dynamic_cast<UIMapAnchorLayout*>(getLayout().get());
    // A position anchor resolves against the parent widget it is given, so a layout of another
    // type or one belonging to another widget is refused.
    if (!layout || layout->getParentWidget().get() != this) {
        g_logger.warning(stdext::format("%s: the layout of minimap '%s' is not its map anchor layout", operation, getId()));
        return nullptr;
    }
    return UIMapAnchorLayoutPtr(layout);
}

void UIMinimap::updateLayout()
{
    if (const UILayoutPtr& layout = getLayout())
        layout->update();
}

void UIMinimap::setIgnoredColor(uint8_t color)
{
    m_ignoredColor = color;
    m_baseMinimap->setIgnoredColor(color);
}

void UIMinimap::createDiscoverable()
{
    // A second call keeps the existing minimap and what it has gathered, and does not register it
    // with the map again.
    if (m_discoverableMinimap)
        return;
    m_discoverableMinimap = MinimapPtr(new Minimap);
    g_map.addMinimap(m_discoverableMinimap.get());
}

void UIMinimap::updateBaseMinimap() { g_map.setBaseMinimap(m_baseMinimap.get()); }

// Empties a minimap but keeps the object, so a discoverable one stays registered. Without one,
// cleaning it does nothing.
void UIMinimap::clean(bool base)
{
    if (base)
        m_baseMinimap->clean();
    else if (m_discoverableMinimap)
        m_discoverableMinimap->clean();
}

bool UIMinimap::loadKsmm(const std::string& fileName, bool base)
{
    if (base)
        return m_baseMinimap->loadKsmm(fileName);
    // Loading can come before any call to createDiscoverable. The minimap stays in place and
    // registered even if the file then fails to load.
    createDiscoverable();
    return m_discoverableMinimap->loadKsmm(fileName);
}

void UIMinimap::saveKsmm(const std::string& fileName, bool base)
{
    if (base)
        m_baseMinimap->saveKsmm(fileName, true);
    else if (m_discoverableMinimap)
        m_discoverableMinimap->saveKsmm(fileName, false);
}
