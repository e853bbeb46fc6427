#include "framework/const.h"
#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/ui/UIWidget.h"

#include "client/things/const.h"
#include "client/objects/Creature.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/MapView.h"
#include "client/map/Tile.h"
#include "client/widgets/UIMap.h"
#include "client/widgets/UIMapAnchorLayout.h"
#include "client/widgets/UIMinimap.h"
#include "client/widgets/UIProgressRect.h"
#include "client/bindings/ClientBindingAreas.h"

#include <cstdint>
#include <string>

// Draw panes and view modes are enumerations without a fixed underlying type, which the generic
// enumeration reading refuses: a number outside their enumerators would not be a value of theirs.
// Scripts give them as numbers by the integer rule, and a number that no pane or mode holds reads
// as 0, which draws nothing and is the near view. Failures still name the enumeration, as popAs
// reports them.
namespace Fw {
static bool fromLua(int index, DrawPane& pane)
{
    int value = 0;
    if (!::fromLua(index, value))
        return false;
    pane = value >= 0 && value <= BothPanes ? static_cast<DrawPane>(value) : DrawPane {};
    return true;
}
} // namespace Fw

static bool fromLua(int index, MapView::ViewMode& mode)
{
    int value = 0;
    if (!::fromLua(index, value))
        return false;
    mode = value >= MapView::NearView && value <= MapView::HugeView ? static_cast<MapView::ViewMode>(value) : MapView::NearView;
    return true;
}

namespace {

// The flags cross as the enumeration scripts know them; the widget keeps them as a plain mask.
void setDrawFlags(UIMap& map, Kzn::DrawFlags flags) { map.setDrawFlags(flags); }
Kzn::DrawFlags getDrawFlags(UIMap& map) { return static_cast<Kzn::DrawFlags>(map.getDrawFlags()); }

// Scripts are told nothing of whether the id was there.
void removeWidgetById(MapView& view, const std::string& id) { view.removeWidgetById(id); }

} // namespace

void registerMapWidgetClasses()
{
    g_lua.exposeClass<UIMap, UIWidget>();
    // UIMap.create() -> a widget without parent whose map view the map draws from now on
    g_lua.exposeClassStatic<UIMap>("create", [] { return UIMapPtr(new UIMap); });
    // map:drawSelf(pane): the frame in the foreground pane, the map in the background one
    g_lua.exposeClassMethod<UIMap>("drawSelf", &UIMap::drawSelf);
    // map:movePixels(x, y): whole squares of the offset move the camera
    g_lua.exposeClassMethod<UIMap>("movePixels", &UIMap::movePixels);
    g_lua.exposeClassMethod<UIMap>("setMoveOffset", &UIMap::setMoveOffset);
    g_lua.exposeClassMethod<UIMap>("getMoveOffset", &UIMap::getMoveOffset);
    // map:setZoom(zoom) -> false, the zoom clamped into its limits all the same
    g_lua.exposeClassMethod<UIMap>("setZoom", &UIMap::setZoom);
    // map:zoomIn(), map:zoomOut() -> whether the zoom changed, by two or by the one left
    g_lua.exposeClassMethod<UIMap>("zoomIn", &UIMap::zoomIn);
    g_lua.exposeClassMethod<UIMap>("zoomOut", &UIMap::zoomOut);
    // map:followCreature(creature); map:setCameraPosition(pos) stops following
    g_lua.exposeClassMethod<UIMap>("followCreature", &UIMap::followCreature);
    g_lua.exposeClassMethod<UIMap>("setCameraPosition", &UIMap::setCameraPosition);
    // map:setMaxZoomIn(zoom), map:setMaxZoomOut(zoom): the current zoom stays until the next change
    g_lua.exposeClassMethod<UIMap>("setMaxZoomIn", &UIMap::setMaxZoomIn);
    g_lua.exposeClassMethod<UIMap>("setMaxZoomOut", &UIMap::setMaxZoomOut);
    g_lua.exposeClassMethod<UIMap>("setMultifloor", &UIMap::setMultifloor);
    // map:lockVisibleFloor(z), map:unlockVisibleFloor()
    g_lua.exposeClassMethod<UIMap>("lockVisibleFloor", &UIMap::lockVisibleFloor);
    g_lua.exposeClassMethod<UIMap>("unlockVisibleFloor", &UIMap::unlockVisibleFloor);
    // map:setVisibleDimension({width, height}): squares shown, and the aspect ratio with them
    g_lua.exposeClassMethod<UIMap>("setVisibleDimension", &UIMap::setVisibleDimension);
    // map:setViewMode(mode), mode 0 to 3 from near to huge
    g_lua.exposeClassMethod<UIMap>("setViewMode", &UIMap::setViewMode);
    g_lua.exposeClassMethod<UIMap>("setAutoViewMode", &UIMap::setAutoViewMode);
    luabinder::exposeMethodBody<UIMap>("setDrawFlags", &setDrawFlags);
    // map:setDrawTexts(on), :setDrawNames(on), :setDrawHealthBars(on)
    g_lua.exposeClassMethod<UIMap>("setDrawTexts", &UIMap::setDrawTexts);
    g_lua.exposeClassMethod<UIMap>("setDrawNames", &UIMap::setDrawNames);
    g_lua.exposeClassMethod<UIMap>("setDrawHealthBars", &UIMap::setDrawHealthBars);
    // map:setDrawLights(on): the view gets its light view, or loses it
    g_lua.exposeClassMethod<UIMap>("setDrawLights", &UIMap::setDrawLights);
    g_lua.exposeClassMethod<UIMap>("setAnimated", &UIMap::setAnimated);
    g_lua.exposeClassMethod<UIMap>("setKeepAspectRatio", &UIMap::setKeepAspectRatio);
    // map:setMapShader(shader, fadeOut, fadeIn): with a fade-out and a shader shown, a fade
    g_lua.exposeClassMethod<UIMap>("setMapShader", &UIMap::setMapShader);
    g_lua.exposeClassMethod<UIMap>("setMinimumAmbientLight", &UIMap::setMinimumAmbientLight);
    g_lua.exposeClassMethod<UIMap>("setLimitVisibleRange", &UIMap::setLimitVisibleRange);
    // map:setAddLightMethod(add): adds or takes the maximum of the lights; nothing while the
    // lights are off, as there is no light map to blend
    g_lua.exposeClassMethod<UIMap>("setAddLightMethod", &UIMap::setAddLightMethod);
    // map:is...() -> bool: the view's switches and the widget's own two
    g_lua.exposeClassMethod<UIMap>("isMultifloor", &UIMap::isMultifloor);
    g_lua.exposeClassMethod<UIMap>("isAutoViewModeEnabled", &UIMap::isAutoViewModeEnabled);
    g_lua.exposeClassMethod<UIMap>("isDrawingTexts", &UIMap::isDrawingTexts);
    g_lua.exposeClassMethod<UIMap>("isDrawingNames", &UIMap::isDrawingNames);
    g_lua.exposeClassMethod<UIMap>("isDrawingHealthBars", &UIMap::isDrawingHealthBars);
    g_lua.exposeClassMethod<UIMap>("isDrawingLights", &UIMap::isDrawingLights);
    g_lua.exposeClassMethod<UIMap>("isLimitVisibleRangeEnabled", &UIMap::isLimitVisibleRangeEnabled);
    g_lua.exposeClassMethod<UIMap>("isAnimating", &UIMap::isAnimating);
    g_lua.exposeClassMethod<UIMap>("isKeepAspectRatioEnabled", &UIMap::isKeepAspectRatioEnabled);
    // map:getVisibleDimension() -> {width, height}; map:getViewMode() -> mode
    g_lua.exposeClassMethod<UIMap>("getVisibleDimension", &UIMap::getVisibleDimension);
    g_lua.exposeClassMethod<UIMap>("getViewMode", &UIMap::getViewMode);
    // map:getFollowingCreature() -> the creature last followed, or nil
    g_lua.exposeClassMethod<UIMap>("getFollowingCreature", &UIMap::getFollowingCreature);
    luabinder::exposeMethodBody<UIMap>("getDrawFlags", &getDrawFlags);
    // map:getCameraPosition() -> the followed creature's position, else the camera's
    g_lua.exposeClassMethod<UIMap>("getCameraPosition", &UIMap::getCameraPosition);
    // map:getPosition({x, y}) -> Position, or nil outside the map rectangle
    g_lua.exposeClassMethod<UIMap>("getPosition", &UIMap::getPosition);
    // map:getTile({x, y}) -> the topmost clickable tile under the point, or nil
    g_lua.exposeClassMethod<UIMap>("getTile", &UIMap::getTile);
    g_lua.exposeClassMethod<UIMap>("getMaxZoomIn", &UIMap::getMaxZoomIn);
    g_lua.exposeClassMethod<UIMap>("getMaxZoomOut", &UIMap::getMaxZoomOut);
    g_lua.exposeClassMethod<UIMap>("getZoom", &UIMap::getZoom);
    // map:getMapShader() -> the shader shown, not one waiting for its fade
    g_lua.exposeClassMethod<UIMap>("getMapShader", &UIMap::getMapShader);
    g_lua.exposeClassMethod<UIMap>("getMinimumAmbientLight", &UIMap::getMinimumAmbientLight);
    // map:getMapView() -> MapView; map:getMapRect() -> {x, y, width, height}
    g_lua.exposeClassMethod<UIMap>("getMapView", &UIMap::getMapView);
    g_lua.exposeClassMethod<UIMap>("getMapRect", &UIMap::getMapRect);
    // map:isInRange(pos) -> whether the position is on the camera's floor within the aware range
    g_lua.exposeClassMethod<UIMap>("isInRange", &UIMap::isInRange);

    g_lua.exposeClass<UIMinimap, UIWidget>();
    // UIMinimap.create() -> a widget without parent with a base minimap of its own
    g_lua.exposeClassStatic<UIMinimap>("create", [] { return UIMinimapPtr(new UIMinimap); });
    // minimap:zoomIn(), :zoomOut(), :setZoom(zoom) -> whether the zoom is the one asked for;
    // a change raises onZoomChange(widget, zoom, oldZoom)
    g_lua.exposeClassMethod<UIMinimap>("zoomIn", &UIMinimap::zoomIn);
    g_lua.exposeClassMethod<UIMinimap>("zoomOut", &UIMinimap::zoomOut);
    g_lua.exposeClassMethod<UIMinimap>("setZoom", &UIMinimap::setZoom);
    // minimap:setMixZoom(zoom), minimap:setMaxZoom(zoom)
    g_lua.exposeClassMethod<UIMinimap>("setMixZoom", &UIMinimap::setMixZoom);
    g_lua.exposeClassMethod<UIMinimap>("setMaxZoom", &UIMinimap::setMaxZoom);
    // minimap:setCameraPosition(pos): raises onCameraPositionChange(widget, pos, oldPos)
    g_lua.exposeClassMethod<UIMinimap>("setCameraPosition", &UIMinimap::setCameraPosition);
    // minimap:floorUp(), minimap:floorDown() -> whether the camera changed floor
    g_lua.exposeClassMethod<UIMinimap>("floorUp", &UIMinimap::floorUp);
    g_lua.exposeClassMethod<UIMinimap>("floorDown", &UIMinimap::floorDown);
    // minimap:getTilePoint(pos) -> {x, y}, (-1, -1) off the camera floor
    g_lua.exposeClassMethod<UIMinimap>("getTilePoint", &UIMinimap::getTilePoint);
    // minimap:getTilePosition({x, y}) -> Position on the camera floor
    g_lua.exposeClassMethod<UIMinimap>("getTilePosition", &UIMinimap::getTilePosition);
    // minimap:getTileRect(pos) -> {x, y, width, height}, the null rectangle off the camera floor
    g_lua.exposeClassMethod<UIMinimap>("getTileRect", &UIMinimap::getTileRect);
    g_lua.exposeClassMethod<UIMinimap>("getCameraPosition", &UIMinimap::getCameraPosition);
    g_lua.exposeClassMethod<UIMinimap>("getMinZoom", &UIMinimap::getMinZoom);
    g_lua.exposeClassMethod<UIMinimap>("getMaxZoom", &UIMinimap::getMaxZoom);
    g_lua.exposeClassMethod<UIMinimap>("getZoom", &UIMinimap::getZoom);
    g_lua.exposeClassMethod<UIMinimap>("getScale", &UIMinimap::getScale);
    // minimap:anchorPosition(widget, edge, pos, hookedEdge), :fillPosition(widget, pos),
    // :centerInPosition(widget, pos): through the minimap's map anchor layout only; another
    // layout, or the minimap itself as the widget, logs a warning and anchors nothing
    g_lua.exposeClassMethod<UIMinimap>("anchorPosition", &UIMinimap::anchorPosition);
    g_lua.exposeClassMethod<UIMinimap>("fillPosition", &UIMinimap::fillPosition);
    g_lua.exposeClassMethod<UIMinimap>("centerInPosition", &UIMinimap::centerInPosition);
    // minimap:loadKsmm(file, base) -> bool; minimap:saveKsmm(file, base); minimap:clean(base):
    // base true for the base minimap, false for the discoverable one
    g_lua.exposeClassMethod<UIMinimap>("loadKsmm", &UIMinimap::loadKsmm);
    g_lua.exposeClassMethod<UIMinimap>("saveKsmm", &UIMinimap::saveKsmm);
    g_lua.exposeClassMethod<UIMinimap>("clean", &UIMinimap::clean);
    g_lua.exposeClassMethod<UIMinimap>("createDiscoverable", &UIMinimap::createDiscoverable);
    // minimap:updateBaseMinimap(): the widget's base minimap becomes the one paths are found on
    g_lua.exposeClassMethod<UIMinimap>("updateBaseMinimap", &UIMinimap::updateBaseMinimap);
    g_lua.exposeClassMethod<UIMinimap>("getUseSepia", &UIMinimap::getUseSepia);
    g_lua.exposeClassMethod<UIMinimap>("setUseSepia", &UIMinimap::setUseSepia);
    // minimap:setScale(scale): the zoom stays
    g_lua.exposeClassMethod<UIMinimap>("setScale", &UIMinimap::setScale);
    // minimap:setIgnoredColor(index): every block of the base minimap redraws without it
    g_lua.exposeClassMethod<UIMinimap>("setIgnoredColor", &UIMinimap::setIgnoredColor);

    g_lua.exposeClass<UIProgressRect, UIWidget>();
    // UIProgressRect.create() -> a widget without parent at 100 percent, its timer running
    g_lua.exposeClassStatic<UIProgressRect>("create", [] { return UIProgressRectPtr(new UIProgressRect); });
    // progress:setPercent(p): the share already gone when the countdown starts, 0 to 100
    g_lua.exposeClassMethod<UIProgressRect>("setPercent", &UIProgressRect::setPercent);
    // progress:getPercent() -> the share drawn; progress:getPercentLeft() -> the start share
    g_lua.exposeClassMethod<UIProgressRect>("getPercent", &UIProgressRect::getPercent);
    g_lua.exposeClassMethod<UIProgressRect>("getPercentLeft", &UIProgressRect::getPercentLeft);
    // progress:setDrawPercent(p), 0 to 100
    g_lua.exposeClassMethod<UIProgressRect>("setDrawPercent", &UIProgressRect::setDrawPercent);
    // progress:setTimeout(ms); progress:getTimeout() -> ms
    g_lua.exposeClassMethod<UIProgressRect>("setTimeout", &UIProgressRect::setTimeout);
    g_lua.exposeClassMethod<UIProgressRect>("getTimeout", &UIProgressRect::getTimeout);
    g_lua.exposeClassMethod<UIProgressRect>("startTimer", &UIProgressRect::startTimer);
    // progress:stopTimer(): the drawn share 0 and the timer stopped
    g_lua.exposeClassMethod<UIProgressRect>("stopTimer", &UIProgressRect::stopTimer);
    // progress:hideText(): the remaining time no longer goes into the widget's text
    g_lua.exposeClassMethod<UIProgressRect>("hideText", &UIProgressRect::hideText);

    // Declared so that the minimap's layout reaches scripts with the anchor layout's methods.
    g_lua.exposeClass<UIMapAnchorLayout, UIAnchorLayout>();

    g_lua.exposeClass<MapView, LuaObject>();
    // view:transformPositionTo2D(pos, relativeTo) -> {x, y} in pixels
    g_lua.exposeClassMethod<MapView>("transformPositionTo2D", &MapView::transformPositionTo2D);
    g_lua.exposeClassMethod<MapView>("getCustomCameraPosition", &MapView::getCustomCameraPosition);
    // view:addWidget(id, widget, pos, seconds, {x, y}, flag): an id already there keeps its
    // widget; 0 seconds never expires
    g_lua.exposeClassMethod<MapView>("addWidget", &MapView::addWidget);
    // view:getWidgetById(id) -> UIWidget or nil
    g_lua.exposeClassMethod<MapView>("getWidgetById", &MapView::getWidgetById);
    // view:removeWidgetById(id): the widget itself lives on
    luabinder::exposeMethodBody<MapView>("removeWidgetById", &removeWidgetById);
    // view:destroyWidgets(): every widget of the table destroyed, the table emptied
    g_lua.exposeClassMethod<MapView>("destroyWidgets", &MapView::destroyWidgets);
}
