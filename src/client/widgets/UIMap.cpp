/*
 * Shows the game map in a widget and turns mouse points back into map positions and tiles. The
 * zoom is the map's height in tiles, and the width follows from a ratio: that of the rectangle on
 * screen, or a stored one when the ratio is kept or the range limited. Two methods keep tiles and
 * pixels in step, updateVisibleDimension and updateMapSize. Each calls the other under opposite
 * states of m_keepAspectRatio, which is what stops them from calling one another forever.
 */
#include "client/widgets/UIMap.h"

#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"

#include "client/map/Map.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A float in int's range, for sizes a script's zoom and ratio can push past it (the view then
// refuses the size).
int truncatedToInt(double value)
{
    // Converting NaN or a value beyond int's range is undefined in C++, so both cases are dealt
    // with before the cast.
    if (!std::isfinite(value))
        return 0;
    // Half the range leaves room for sums made afterwards, such as the +1 in madeOdd: 3e9 becomes
    // 1073741823.
    constexpr double kLow = std::numeric_limits<int>::min() / 2;
    constexpr double kHigh = std::numeric_limits<int>::max() / 2;
    return static_cast<int>(std::clamp(std::trunc(value), kLow, kHigh));
}

// An odd number of tiles has one in the middle. 14 becomes 15, and 15 stays.
int madeOdd(int value) { return value % 2 == 0 ? value + 1 : value; }

bool onMapCoordinates(int64_t x, int64_t y, int z) { return x >= 0 && x <= 65535 && y >= 0 && y <= 65535 && z >= 0 && z <= 15; }

// n floors up along the diagonal the view draws upper floors on; the position stays when the
// result leaves the map's coordinates.
Position coveredUp(const Position& pos, int n)
{
    // Position (100, 100, 7) with n = 2 becomes (102, 102, 5); 64-bit sums cannot overflow before
    // the range check.
    const int64_t x = int64_t(pos.x) + n;
    const int64_t y = int64_t(pos.y) + n;
    const int z = pos.z - n;
    return onMapCoordinates(x, y, z) ? Position(int32_t(x), int32_t(y), uint8_t(z)) : pos;
}

// Undoes one floor of coveredUp: (102, 102, 5) becomes (101, 101, 6). At the map's edge the
// position comes back unchanged.
Position coveredDown(const Position& pos)
{
    const int64_t x = int64_t(pos.x) - 1;
    const int64_t y = int64_t(pos.y) - 1;
    const int z = pos.z + 1;
    return onMapCoordinates(x, y, z) ? Position(int32_t(x), int32_t(y), uint8_t(z)) : pos;
}

} // namespace

UIMap::UIMap()
    : m_mapView(new MapView(this))
{
    setDraggable(true);
    const Size& dimension = m_mapView->getVisibleDimension();
    m_zoom = dimension.height();
    m_aspectRatio = float(dimension.width()) / float(dimension.height());
    // The map receives a raw pointer, so the destructor has to take it out again before the view
    // is released.
    g_map.addMapView(m_mapView.get());
}

UIMap::~UIMap()
{
    g_map.removeMapView(m_mapView.get());
    // The view's link to this widget is cut first, in case something else still holds the view.
    m_mapView->setOwner(nullptr);
    m_mapView = nullptr;
}

void UIMap::drawSelf(Fw::DrawPane drawPane)
{
    if (drawPane & Fw::ForegroundPane) {
        UIWidget::drawSelf(Fw::ForegroundPane);
        g_painter->setColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
        g_painter->drawBoundingRect(Rect(m_mapRect.topLeft() - Point(1, 1), m_mapRect.bottomRight() + Point(1, 1)));
        // With both panes in one pass the map is drawn further down in this same call, so no hole
        // is needed.
        if (drawPane != Fw::BothPanes) {
            // Without blending the fill replaces the pixels, so the map of the background pane
            // shows through; held draws go out first so that none of them crosses the switch.
            g_painter->flush();
            glDisable(GL_BLEND);
            g_painter->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
            g_painter->drawFilledRect(m_mapRect);
            // The fill may itself be held by the painter, so it must go out while blending is
            // still off.
            g_painter->flush();
            glEnable(GL_BLEND);
        }
    }
    if (drawPane & Fw::BackgroundPane) {
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        m_mapView->draw(m_mapRect);
    }
}

void UIMap::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    using Setter = void (MapView::*)(bool);
    struct Key {
        const char* tag;
        Setter set;
    };
    static const Key kKeys[] = {
        { "multifloor", &MapView::setMultifloor },
        { "auto-view-mode", &MapView::setAutoViewMode },
        { "draw-texts", &MapView::setDrawTexts },
        { "draw-lights", &MapView::setDrawLights },
        { "animated", &MapView::setAnimated },
    };
    for (const KSMLNodePtr& node : styleNode->children()) {
        for (const Key& key : kKeys) {
            if (node->tag() == key.tag)
                (m_mapView.get()->*key.set)(node->value<bool>());
        }
    }
}

void UIMap::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    updateMapSize();
}

bool UIMap::setZoom(int zoom)
{
    // A smaller zoom means fewer tiles, so m_maxZoomIn is the lower bound and m_maxZoomOut the
    // upper. The method returns false whether or not the zoom changed.
    m_zoom = std::max(m_maxZoomIn, std::min(zoom, m_maxZoomOut));
    updateVisibleDimension();
    return false;
}

bool UIMap::zoomIn()
{
    const int64_t zoom = m_zoom;
    // Steps are 2, or 1 where 2 would pass the limit. With a limit of 3, zoom 6 goes to 4, then 3,
    // and the next call returns false.
    const int step = zoom - 2 >= m_maxZoomIn ? 2 : 1;
    if (zoom - step < m_maxZoomIn)
        return false;
    m_zoom -= step;
    updateVisibleDimension();
    return true;
}

bool UIMap::zoomOut()
{
    const int64_t zoom = m_zoom;
    const int step = zoom + 2 <= m_maxZoomOut ? 2 : 1;
    if (zoom + step > m_maxZoomOut)
        return false;
    m_zoom += step;
    updateVisibleDimension();
    return true;
}

void UIMap::setVisibleDimension(const Size& visibleDimension)
{
    // The zoom is left alone here, so the next updateVisibleDimension works the size out from
    // m_zoom again.
    m_mapView->setVisibleDimension(visibleDimension);
    // A refused size, or a height of 0, would leave a ratio the view never showed (or none).
    if (visibleDimension.height() > 0 && m_mapView->getVisibleDimension() == visibleDimension)
        m_aspectRatio = float(visibleDimension.width()) / float(visibleDimension.height());
    if (m_keepAspectRatio)
        updateMapSize();
}

void UIMap::setKeepAspectRatio(bool enable)
{
    m_keepAspectRatio = enable;
    // Keeping the ratio starts from the one on show, so a ratio stored earlier does not come back.
    if (enable) {
        const Size& dimension = m_mapView->getVisibleDimension();
        if (dimension.height() > 0)
            m_aspectRatio = float(dimension.width()) / float(dimension.height());
    }
    updateMapSize();
}

void UIMap::setLimitVisibleRange(bool enable)
{
    m_limitVisibleRange = enable;
    updateVisibleDimension();
}

void UIMap::setMapShader(const PainterShaderProgramPtr& shader, float fadeout, float fadein)
{
    m_mapView->setShader(shader, fadeout, fadein);
}

void UIMap::setAddLightMethod(bool add)
{
    // Without a light view the call has no effect, and the choice is not remembered here.
    if (!m_mapView->getLightView())
        return;
    m_mapView->setAddLightMethod(add);
}

void UIMap::updateVisibleDimension()
{
    float ratio = m_aspectRatio;
    if (!m_limitVisibleRange && m_mapRect.isValid() && !m_keepAspectRatio)
        ratio = float(m_mapRect.width()) / float(m_mapRect.height());
    // Zoom 11 on a 640 by 480 rectangle gives 14.67, cut to 14 and made 15, so the view gets 15 by
    // 11 tiles.
    const int width = madeOdd(truncatedToInt(double(m_zoom) * ratio));
    const int height = madeOdd(truncatedToInt(m_zoom));
    m_mapView->setVisibleDimension(Size(width, height));
    if (m_keepAspectRatio)
        updateMapSize();
}

void UIMap::updateMapSize()
{
    const Rect clip = getPaddingRect();
    // One pixel on each side is kept for the frame that drawSelf puts around the map.
    const int innerWidth = clip.width() - 2;
    const int innerHeight = clip.height() - 2;
    Size size(innerWidth, innerHeight);
    if (m_keepAspectRatio) {
        const int64_t w = truncatedToInt(double(m_zoom) * m_aspectRatio);
        const int64_t h = m_zoom;
        if (w != 0 && h != 0) {
            // The full height is tried first, and the width limits the size if that is too wide.
            // With 800 by 600 inside and 15 by 10 tiles, 600 * 15 / 10 = 900 does not fit, so the
            // size becomes 800 by 533. Multiplying before dividing keeps the precision.
            const int64_t scaledWidth = innerHeight * w / h;
            if (scaledWidth <= innerWidth)
                size = Size(truncatedToInt(double(scaledWidth)), innerHeight);
            else
                size = Size(innerWidth, truncatedToInt(double(h * innerWidth / w)));
        }
    }
    const int cx = (clip.left() + clip.right()) / 2;
    const int cy = (clip.top() + clip.bottom()) / 2;
    const Point topLeft(cx - (size.width() - 1) / 2, cy - (size.height() - 1) / 2);
    // This must be set before updateVisibleDimension below, which reads the ratio from it.
    m_mapRect = Rect(topLeft, size);
    m_mapView->updateGeometry(m_mapView->getVisibleDimension(), size);
    if (!m_keepAspectRatio)
        updateVisibleDimension();
}

Position UIMap::getPosition(const Point& mousePos)
{
    const bool inside = mousePos.x >= m_mapRect.left() && mousePos.x <= m_mapRect.right() && mousePos.y >= m_mapRect.top()
        && mousePos.y <= m_mapRect.bottom();
    // The default position returned here is what getTile's validity check catches.
    if (!inside)
        return Position();
    return m_mapView->pointToPosition(mousePos - m_mapRect.topLeft(), m_mapRect.size());
}

TilePtr UIMap::getTile(const Point& mousePos)
{
    Position pos = getPosition(mousePos);
    if (!pos.isValid())
        return nullptr;
    const int first = m_mapView->getCachedFirstVisibleFloor();
    const int last = m_mapView->getCachedLastVisibleFloor();
    // Tiles on different floors can cover the same spot on screen. The search jumps to the highest
    // visible floor and follows the diagonal down, so the uppermost clickable tile wins. A
    // position on floor 7 with first floor 5 starts two floors up.
    pos = coveredUp(pos, pos.z - first);
    for (int floor = first; floor <= last; ++floor) {
        const TilePtr& tile = g_map.getTile(pos);
        if (tile && tile->isClickable())
            return tile;
        pos = coveredDown(pos);
    }
    return nullptr;
}
