#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/declarations.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/Position.h"
#include "client/map/MapView.h"
#include "client/map/Tile.h"

#include <cstdint>

class UIMap;
using UIMapPtr = stdext::shared_object_ptr<UIMap>;

// The widget the world shows in: it owns one map view, registered with g_map for the widget's
// whole life, decides the rectangle inside its padding that the map is drawn into and how many
// squares the view shows (from a zoom, a height in squares), and turns screen points into map
// positions and clickable tiles. The foreground pane draws the frame and leaves a hole where
// the background pane's map shows through.
class UIMap : public UIWidget {
public:
    UIMap();
    ~UIMap() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;

    // Zoom: the height in squares asked for, made odd on its way to the view. The bounds are
    // never compared with each other; setZoom answers false whatever it did.
    bool setZoom(int zoom);
    bool zoomIn();
    bool zoomOut();
    int getZoom() const { return m_zoom; }
    void setMaxZoomIn(int zoom) { m_maxZoomIn = zoom; }
    void setMaxZoomOut(int zoom) { m_maxZoomOut = zoom; }
    int getMaxZoomIn() const { return m_maxZoomIn; }
    int getMaxZoomOut() const { return m_maxZoomOut; }

    void setVisibleDimension(const Size& visibleDimension);
    Size getVisibleDimension() const { return m_mapView->getVisibleDimension(); }
    void setKeepAspectRatio(bool enable);
    bool isKeepAspectRatioEnabled() const { return m_keepAspectRatio; }
    void setLimitVisibleRange(bool enable);
    bool isLimitVisibleRangeEnabled() const { return m_limitVisibleRange; }
    float getAspectRatio() const { return m_aspectRatio; }
    const Rect& getMapRect() const { return m_mapRect; }
    const MapViewPtr& getMapView() const { return m_mapView; }

    // The map position under a screen point; the invalid position outside the map rectangle.
    Position getPosition(const Point& mousePos);
    // The topmost clickable tile under a screen point, walking down the floors the view drew.
    TilePtr getTile(const Point& mousePos);

    // Camera and switches, handed to the view.
    void movePixels(int x, int y) { m_mapView->movePixels(x, y); }
    void setMoveOffset(const Point& offset) { m_mapView->setMoveOffset(offset); }
    const Point& getMoveOffset() const { return m_mapView->getMoveOffset(); }
    void followCreature(const CreaturePtr& creature) { m_mapView->followCreature(creature); }
    void setCameraPosition(const Position& pos) { m_mapView->setCameraPosition(pos); }
    Position getCameraPosition() const { return m_mapView->getCameraPosition(); }
    const CreaturePtr& getFollowingCreature() const { return m_mapView->getFollowingCreature(); }
    void lockVisibleFloor(int floor) { m_mapView->lockVisibleFloor(floor); }
    void unlockVisibleFloor() { m_mapView->unlockVisibleFloor(); }
    void setMultifloor(bool enable) { m_mapView->setMultifloor(enable); }
    bool isMultifloor() const { return m_mapView->isMultifloor(); }
    void setViewMode(MapView::ViewMode mode) { m_mapView->setViewMode(mode); }
    MapView::ViewMode getViewMode() const { return m_mapView->getViewMode(); }
    void setAutoViewMode(bool enable) { m_mapView->setAutoViewMode(enable); }
    bool isAutoViewModeEnabled() const { return m_mapView->isAutoViewMode(); }
    void setDrawFlags(uint32_t flags) { m_mapView->setDrawFlags(flags); }
    uint32_t getDrawFlags() const { return m_mapView->getDrawFlags(); }
    void setDrawTexts(bool enable) { m_mapView->setDrawTexts(enable); }
    bool isDrawingTexts() const { return m_mapView->isDrawingTexts(); }
    void setDrawNames(bool enable) { m_mapView->setDrawNames(enable); }
    bool isDrawingNames() const { return m_mapView->isDrawingNames(); }
    void setDrawHealthBars(bool enable) { m_mapView->setDrawHealthBars(enable); }
    bool isDrawingHealthBars() const { return m_mapView->isDrawingHealthBars(); }
    void setDrawLights(bool enable) { m_mapView->setDrawLights(enable); }
    bool isDrawingLights() const { return m_mapView->isDrawingLights(); }
    void setAnimated(bool animated) { m_mapView->setAnimated(animated); }
    bool isAnimating() const { return m_mapView->isAnimated(); }
    // Scripts give the fade-out time first.
    void setMapShader(const PainterShaderProgramPtr& shader, float fadeout, float fadein);
    const PainterShaderProgramPtr& getMapShader() const { return m_mapView->getShader(); }
    void setMinimumAmbientLight(float intensity) { m_mapView->setMinimumAmbientLight(intensity); }
    float getMinimumAmbientLight() const { return m_mapView->getMinimumAmbientLight(); }
    // Nothing while the lights are off: there is no light view to blend.
    void setAddLightMethod(bool add);
    bool isInRange(const Position& pos) const { return m_mapView->isInRange(pos); }

protected:
    void updateVisibleDimension();
    void updateMapSize();

private:
    MapViewPtr m_mapView;
    int m_zoom = 0;
    Rect m_mapRect { 0, 0, 1, 1 };
    float m_aspectRatio = 1.0f;
    bool m_keepAspectRatio = false;
    bool m_limitVisibleRange = true;
    int m_maxZoomIn = 3;
    int m_maxZoomOut = 513;
};
