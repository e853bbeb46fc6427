#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/Position.h"
#include "client/map/Minimap.h"
#include "client/widgets/UIMapAnchorLayout.h"

#include <cstdint>
#include <string>

class UIMinimap;
using UIMinimapPtr = stdext::shared_object_ptr<UIMinimap>;

// The minimap around a camera position, one floor at a time, at 2^zoom pixels per square. It
// owns its minimaps: the base one read from the file shipped with the client and, once asked
// for, a discoverable one that the map fills as the player explores. Children are placed on map
// positions through its map anchor layout.
class UIMinimap : public UIWidget {
public:
    // Pixels per square the widget takes: a scale outside this range would overflow the
    // rectangles and positions worked out from it.
    static constexpr float kMinScale = 1.0f / 65536.0f;
    static constexpr float kMaxScale = 1024.0f;
    static constexpr const char* kBaseMinimapFile = "/things/full-minimap";

    UIMinimap();
    ~UIMinimap() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;
    virtual void onZoomChange(int zoom, int oldZoom);
    virtual void onCameraPositionChange(const Position& position, const Position& oldPosition);

    bool setZoom(int zoom);
    bool zoomIn() { return setZoom(m_zoom + 1); }
    bool zoomOut() { return setZoom(m_zoom - 1); }
    void setMixZoom(int minZoom) { m_minZoom = minZoom; }
    void setMaxZoom(int maxZoom) { m_maxZoom = maxZoom; }
    int getMinZoom() const { return m_minZoom; }
    int getMaxZoom() const { return m_maxZoom; }
    int getZoom() const { return m_zoom; }
    // A scale that is not a number in [kMinScale, kMaxScale] is refused with a warning.
    void setScale(float scale);
    float getScale() const { return m_scale; }

    void setCameraPosition(const Position& position);
    Position getCameraPosition() const { return m_cameraPosition; }
    bool floorUp();
    bool floorDown();

    // Where a square shows and the square of a screen point; positions and a camera off the
    // map's coordinates show nowhere.
    Point getTilePoint(const Position& pos) const;
    Rect getTileRect(const Position& pos) const;
    Position getTilePosition(const Point& mousePos) const;

    void anchorPosition(
        const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);

    void setUseSepia(bool enable) { m_useSepia = enable; }
    bool getUseSepia() const { return m_useSepia; }
    void setIgnoredColor(uint8_t color);
    uint8_t getIgnoredColor() const { return m_ignoredColor; }
    void setFloorTransparency(bool enable) { m_floorTransparency = enable; }
    bool hasFloorTransparency() const { return m_floorTransparency; }

    void createDiscoverable();
    void updateBaseMinimap();
    void clean(bool base);
    bool loadKsmm(const std::string& fileName, bool base);
    void saveKsmm(const std::string& fileName, bool base);
    const MinimapPtr& getBaseMinimap() const { return m_baseMinimap; }
    const MinimapPtr& getDiscoverableMinimap() const { return m_discoverableMinimap; }

private:
    void updateLayout();
    // The map anchor layout of this widget; none when scripts replaced it.
    UIMapAnchorLayoutPtr mapAnchorLayout(const UIWidgetPtr& anchoredWidget, const char* operation) const;
    void drawMinimaps(const Rect& screen, const Position& center, bool sepia);

    Position m_cameraPosition;
    uint8_t m_ignoredColor = 255;
    float m_scale = 1.0f;
    int m_zoom = 0;
    int m_minZoom = -5;
    int m_maxZoom = 5;
    bool m_useSepia = false;
    bool m_floorTransparency = true;
    MinimapPtr m_discoverableMinimap;
    MinimapPtr m_baseMinimap;
};
