#include "framework/ui/UIWidget.h"

#include "client/map/Map.h"
#include "client/map/MapView.h"

// The zoom at which the first view shows its squares in its widget: its tile size against 32
// pixels, scaled by how far the widget stretches the view's picture. A view without its widget
// or geometry draws at 1.
float Map::getFirstViewZoom()
{
    MapView* view = dynamic_cast<MapView*>(getFirstMapView());
    if (!view || !view->getOwner() || view->getTileSize() <= 0 || view->getDrawDimension().width() <= 0
        || view->getDrawDimension().height() <= 0)
        return 1.0f;
    const Rect widgetRect = view->getOwner()->getRect();
    const Rect source = view->getFramebufferSourceRect(widgetRect.size());
    if (source.width() <= 0)
        return 1.0f;
    return view->getTileSize() / 32.0f * widgetRect.width() / source.width();
}
