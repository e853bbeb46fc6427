/*
 * Draws one frame of the map: tiles, missiles and effects go floor by floor into the framebuffer,
 * which is then stretched onto the widget's rectangle, with names, light, texts, markers and
 * pinned widgets following. FrameState carries the camera, scale and collected tiles from step to
 * step. Drawing the floors works in buffer pixels; the later steps convert to screen pixels and
 * need the source rectangle and stretch that draw fills in between. The tile cache must be brought
 * up to date first, because the collected pointers refer to its tiles.
 */
#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIWidget.h"

#include "client/things/GameConfig.h"
#include "client/things/ShaderManager.h"
#include "client/objects/AnimatedText.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"
#include "client/objects/StaticText.h"
#include "client/map/MapView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr uint32_t kNearTileFlags = 0x8ff;
constexpr uint32_t kFarTileFlags = 0x81f;
// Used for a second pass over tiles with effects once the floor's tiles and missiles are drawn, so
// that neighbours drawn later do not hide the effects.
constexpr int kEffectRedrawFlags = Kzn::DrawEffects | Kzn::DrawAnimations;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kQuestArrowSide = 24;
// Length of both ramps in runFog, the one when the fog starts and the one when it ends.
constexpr float kFogRampSeconds = 6.0f;
constexpr const char* kFogShader = "OrvathFog";
constexpr const char* kFogEndName = "OrvathFogEnd";

// The floor text under the quest arrow by the session's language; the Polish text is kept in
// Windows-1250, the code page its bitmap font indexes, where e with ogonek is the byte 0xEA.
struct FloorFormat {
    int language;
    // Takes a sign string and a number. The caller passes "+" for positive numbers and an empty
    // string otherwise, as %d writes the minus itself.
    const char* format;
};
// A hex escape takes in as many hex digits as follow it. The t after \xEA ends it here; a letter
// from a to f in that place would need the literal split in two.
constexpr FloorFormat kFloorFormats[] = {
    { 2, "Pi\xEAtro: %s%d" },
    { 3, "Andar: %s%d" },
    { 4, "Piso: %s%d" },
};
constexpr const char* kDefaultFloorFormat = "Floor: %s%d";

// A language without an entry gets the default text, so the result is never null.
const char* floorFormatFor(int language)
{
    for (const FloorFormat& entry : kFloorFormats) {
        if (entry.language == language)
            return entry.format;
    }
    return kDefaultFloorFormat;
}

} // namespace

// What one frame computes once and its steps share.
struct MapView::FrameState {
    Rect rect;
    // The part of the framebuffer that is shown. It and the two stretch factors, screen pixels per
    // buffer pixel, are set after the floors are drawn and must not be used before.
    Rect src;
    float scale = 1.0f;
    float stretchX = 1.0f;
    float stretchY = 1.0f;
    Position camera;
    // Holds no DrawEffects bit once draw has moved it to effectsOn.
    uint32_t tileFlags = 0;
    bool effectsOn = false;
    LocalPlayerPtr localPlayer;
    // These lists own nothing: the tiles belong to the cache, so the pointers are good for this
    // frame and must not outlive a rebuild.
    std::vector<std::pair<Tile*, std::vector<Item*>>> labelTiles;
    std::vector<Tile*> questTiles;
    std::vector<Tile*> widgetTiles;
};

void MapView::draw(const Rect& rect)
{
    // A full rebuild takes precedence over continuing a batch. The position is raised to at least
    // 1 because 0 would ask for a full rebuild and start the huge view over.
    if (m_mustUpdateVisibleTilesCache)
        updateVisibleTilesCache(0);
    else if (m_cacheBuildPending || m_updateTilesPos > 0)
        updateVisibleTilesCache(std::max(m_updateTilesPos, 1));

    FrameState frame;
    frame.rect = rect;
    // The art is measured at 32 pixels a tile, so a tile size of 16 gives a scale of 0.5.
    frame.scale = m_tileSize / 32.0f;
    frame.camera = getCameraPosition();
    frame.tileFlags = m_viewMode == NearView ? kNearTileFlags : kFarTileFlags;
    // The effects bit is read before it is removed from the flags. Tiles are then drawn without
    // effects, and drawFloors adds those in a pass of their own.
    frame.effectsOn = (frame.tileFlags & Kzn::DrawEffects) != 0;
    frame.tileFlags &= ~static_cast<uint32_t>(Kzn::DrawEffects);
    frame.localPlayer = SessionLink::current().getLocalPlayer();

    if (m_framebuffer)
        m_framebuffer->bind();
    // The light is reset together with the picture. A continued batch leaves both alone, so the
    // lights gathered with earlier batches stay.
    if (m_mustCleanFramebuffer) {
        g_painter->setColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
        g_painter->drawFilledRect(Rect(0, 0, m_drawDimension.width() * m_tileSize, m_drawDimension.height() * m_tileSize));
        prepareLight(frame);
    }
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    drawFloors(frame);
    if (m_framebuffer)
        m_framebuffer->release();
    m_mustDrawVisibleTilesCache = false;

    frame.src = getFramebufferSourceRect(rect.size());
    // A source 480 pixels wide shown in a rectangle of 960 gives a stretch of 2.
    frame.stretchX = rect.width() / static_cast<float>(frame.src.width());
    frame.stretchY = rect.height() / static_cast<float>(frame.src.height());

    // The fade comes before the binding because it may swap m_shader for the next one, which
    // bindMapShader should then use.
    const float fade = m_shaderFade = runShaderFade();
    bindMapShader(frame);
    // Runs after bindMapShader, so when fog is on, its program replaces the map shader for this
    // frame.
    runFog();

    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    g_painter->setOpacity(fade);
    // The picture replaces what lies under the widget: the buffer's own alpha must not blend.
    const Painter::CompositionMode composition = g_painter->getCompositionMode();
    g_painter->setCompositionMode(Painter::CompositionMode::Replace);
    if (m_framebuffer)
        m_framebuffer->draw(rect, frame.src);
    // Program, opacity and composition mode are put back here, or the names and texts drawn next
    // would inherit them.
    g_painter->setShaderProgram(nullptr);
    g_painter->setOpacity(1.0f);
    g_painter->setCompositionMode(composition);

    // Without a camera there is nothing to place the overlays by, so the frame ends with the bare
    // picture.
    if (!frame.camera.isValid())
        return;

    // Names and bars are drawn before the light and the texts after it, so the light view is laid
    // over the former but not over the latter.
    if (m_viewMode == NearView)
        drawCreatureInformation(frame);
    if (m_drawLights && m_lightView)
        m_lightView->draw(rect, frame.src);
    if (m_viewMode != NearView || !m_drawTexts)
        return;
    drawTexts(frame);
    drawMarkers(frame);
    drawQuestArrow(frame);
    // Widgets attached to tiles follow their tile on the camera's floor; collectMarkers has
    // already left out covered tiles.
    for (Tile* tile : frame.widgetTiles) {
        const UIWidgetPtr& widget = tile->getWidget();
        if (!widget || tile->getPosition().z != frame.camera.z)
            continue;
        const Point screen = screenPoint(frame, tile->getPosition());
        g_painter->setOpacity(widget->getOpacity());
        widget->move(screen.x, screen.y);
        g_painter->setOpacity(1.0f);
    }
    drawAnimatedTexts(frame);
    drawPinnedWidgets(frame);
}

// Resets the light view to the buffer's size and picks the global light. Blindness and recovery
// work in steps from the light view's own last intensity, so their speed depends on how often this
// runs.
void MapView::prepareLight(FrameState& frame)
{
    const Size bufferSize(m_drawDimension.width() * m_tileSize, m_drawDimension.height() * m_tileSize);
    if (frame.localPlayer && frame.localPlayer->isBlinded() && m_lightView) {
        m_lightView->reset();
        m_lightView->resize(bufferSize);
        // Darkens by 5 a call down to 40: 255 becomes 250, and 43 becomes 40 rather than 38.
        const int intensity = std::max(m_lightView->getGlobalLight().intensity - 5, 40);
        m_lightView->setGlobalLight(Light { static_cast<uint8_t>(intensity), 215 });
        return;
    }
    if (!m_drawLights || !m_lightView)
        return;
    m_lightView->reset();
    m_lightView->resize(bufferSize);
    const Light& world = g_map.getLight();
    // Floors with a z above kSeaFloor get no light from the world, so they start from 0.
    const int ambient = frame.camera.isValid() && frame.camera.z <= Map::kSeaFloor ? world.intensity : 0;
    int intensity = ambient;
    // After blindness the light climbs back by 5 a call: with an ambient of 200, 40 becomes 45 and
    // 198 becomes 200. The flag is cleared on the call that finds the ambient level reached.
    if (frame.localPlayer && frame.localPlayer->wasUnblinded()) {
        const int current = m_lightView->getGlobalLight().intensity;
        if (current < ambient)
            intensity = std::min(current + 5, ambient);
        else {
            frame.localPlayer->clearUnblinded();
            intensity = current;
        }
    }
    // The setting is a fraction of 255, so 0.25 gives 63. It has to stay between 0 and 1, as the
    // cast keeps eight bits. Applied last, it also lifts the recovering light, but not the blinded
    // one above.
    intensity = std::max(intensity, static_cast<int>(static_cast<uint8_t>(static_cast<int>(m_minimumAmbientLight * 255.0f))));
    m_lightView->setGlobalLight(Light { static_cast<uint8_t>(intensity), world.color });
}

// Draws from the lowest floor to the highest, and within a floor tiles, missiles, shadows,
// effects, attached effects and direction arrows in turn, so later kinds lie over earlier ones.
// Markers are collected on the way and drawn after the buffer is on the screen.
void MapView::drawFloors(FrameState& frame)
{
    LightView* lightView = m_drawLights ? m_lightView.get() : nullptr;
    const bool creatures = (frame.tileFlags & Kzn::DrawCreatures) != 0;
    frame.labelTiles.reserve(m_cachedVisibleTiles.size());
    frame.questTiles.reserve(m_cachedVisibleTiles.size());
    frame.widgetTiles.reserve(m_cachedVisibleTiles.size());
    // Cache indices, which keep the tile's covered answer.
    std::vector<size_t> effectTiles;
    std::vector<Tile*> groundTiles;
    std::vector<Tile::DirectionArrow> arrows;
    effectTiles.reserve(m_cachedVisibleTiles.size());
    groundTiles.reserve(m_cachedVisibleTiles.size());
    arrows.reserve(m_cachedVisibleTiles.size());

    // Runs through the cache once across the floors. This works because the cache is grouped by
    // floor in the same descending order as the loop; a tile out of order would hold up the ones
    // behind it.
    size_t next = 0;
    for (int z = m_cachedLastVisibleFloor; z >= m_cachedFirstVisibleFloor; --z) {
        effectTiles.clear();
        groundTiles.clear();
        arrows.clear();
        for (; next < m_cachedVisibleTiles.size() && m_cachedVisibleTiles[next]->getPosition().z == z; ++next) {
            Tile* tile = m_cachedVisibleTiles[next].get();
            const Position& pos = tile->getPosition();
            // Collected before the cover test, so effects on covered tiles are drawn too.
            if (frame.effectsOn && tile->hasEffects())
                effectTiles.push_back(next);
            if (creatures && tile->hasGround())
                groundTiles.push_back(tile);
            const Point dest = transformPositionTo2D(pos, frame.camera);
            // A covered tile is still drawn, but it gives no light and gets no markers or arrows,
            // which would otherwise show through the floor above.
            if (isCachedTileCovered(next)) {
                tile->draw(dest, frame.scale, static_cast<int>(frame.tileFlags), nullptr);
                continue;
            }
            collectMarkers(frame, tile);
            tile->draw(dest, frame.scale, static_cast<int>(frame.tileFlags), lightView);
            tile->collectDirectionArrows(arrows);
        }

        if ((frame.tileFlags & Kzn::DrawMissiles) != 0) {
            for (const ThingPtr& missile : g_map.getFloorMissiles(static_cast<uint8_t>(z)))
                missile->draw(transformPositionTo2D(missile->getPosition(), frame.camera), frame.scale, true, lightView);
        }
        // Shadows wait until the floor's tiles are done, so that ground drawn later cannot paint
        // over them.
        if (creatures) {
            for (Tile* tile : groundTiles)
                tile->drawFlyingShadows(transformPositionTo2D(tile->getPosition(), frame.camera), frame.scale);
        }
        // With effects off the floor ends here, which leaves out attached effects and direction
        // arrows as well.
        if (!frame.effectsOn)
            continue;
        for (const size_t index : effectTiles) {
            Tile* tile = m_cachedVisibleTiles[index].get();
            const bool covered = isCachedTileCovered(index);
            tile->draw(
                transformPositionTo2D(tile->getPosition(), frame.camera), frame.scale, kEffectRedrawFlags, covered ? nullptr : lightView);
        }
        drawAttachedEffects(frame, z);
        if (frame.localPlayer && frame.localPlayer->isShowingDirectionArrow() && frame.localPlayer->getPosition().z == z) {
            g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
            for (const Tile::DirectionArrow& arrow : arrows) {
                const float angle = arrow.angle * kDegreesToRadians;
                const Point center((arrow.rect.left() + arrow.rect.right()) / 2, (arrow.rect.top() + arrow.rect.bottom()) / 2);
                g_painter->rotateAround(static_cast<float>(center.x), static_cast<float>(center.y), angle);
                g_painter->drawTexturedRect(arrow.rect, arrow.texture);
                // Turning back by the same angle around the same centre restores the transform for
                // the next arrow.
                g_painter->rotateAround(static_cast<float>(center.x), static_cast<float>(center.y), -angle);
            }
        }
    }
}

// Sorts an uncovered tile into the lists for labels, quest circles and widgets in a single walk
// over its things. A tile can land in several lists, or in none.
void MapView::collectMarkers(FrameState& frame, Tile* tile)
{
    std::vector<Item*> labelled;
    bool quest = false;
    for (const ThingPtr& thing : tile->things()) {
        if (!thing->isItem())
            continue;
        auto* item = static_cast<Item*>(thing.get());
        if (!item->getLabel().empty())
            labelled.push_back(item);
        // Once one marked item is found, the type is not looked up for the rest.
        quest = quest || item->getRawThingType()->isQuestMarked();
    }
    if (!labelled.empty())
        frame.labelTiles.emplace_back(tile, std::move(labelled));
    if (quest)
        frame.questTiles.push_back(tile);
    if (tile->getWidget())
        frame.widgetTiles.push_back(tile);
}

// Returns the opacity of the map picture while one shader gives way to another. The old one fades
// out over m_fadeOutTime seconds, then the shaders are swapped and the new one fades in over
// m_fadeInTime.
float MapView::runShaderFade()
{
    float fade = 1.0f;
    if (!m_shaderSwitchDone && m_fadeOutTime > 0.0f) {
        // With a fade-out of 0.5 seconds, 250 milliseconds give 1 - 0.25 / 0.5 = 0.5.
        fade = 1.0f - (m_fadeTimer.ticksElapsed() / 1000.0f) / m_fadeOutTime;
        if (fade < 0.0f) {
            m_shader = m_nextShader;
            m_nextShader = nullptr;
            m_shaderSwitchDone = true;
            // The fade-in measures from the swap. Without the restart it would begin with the time
            // of the fade-out already counted.
            m_fadeTimer.restart();
        }
    }
    // Not an else branch: on the frame of the swap it replaces the negative value from above with
    // the start of the fade-in.
    if (m_shaderSwitchDone && m_shader && m_fadeInTime > 0.0f)
        fade = std::min(1.0f, (m_fadeTimer.ticksElapsed() / 1000.0f) / m_fadeInTime);
    return fade;
}

// Hands the map's place and zoom to the shader. Without shader support, outside NearView or with
// an unlinked program it does nothing, and the picture is drawn plainly.
void MapView::bindMapShader(FrameState& frame)
{
    if (!m_shader || !g_painter->hasShaders() || m_viewMode != NearView || !m_shader->isLinked())
        return;
    const Size buffer(m_drawDimension.width() * m_tileSize, m_drawDimension.height() * m_tileSize);
    const Point center = frame.src.center();
    const float height = static_cast<float>(buffer.height());
    m_shader->bind();
    // Both parts are fractions of the buffer, with y turned to count from the bottom: a centre at
    // row 120 of 480 gives 0.75.
    m_shader->setUniformValue("u_MapCenterCoord", center.x / static_cast<float>(buffer.width()), 1.0f - center.y / height);
    // Both axes are divided by the height, so a square has the same size along x and y in the
    // shader.
    m_shader->setUniformValue("u_MapGlobalCoord", (frame.camera.x - m_drawDimension.width() / 2) * m_tileSize / height,
        (m_drawDimension.height() / 2 - frame.camera.y) * m_tileSize / height);
    m_shader->setUniformValue("u_MapZoom", frame.scale);
    g_painter->setShaderProgram(m_shader);
}

// Advances the fog and selects its program for as long as the map names a shader. The two fog
// names move the opacity over time; another name keeps it at 0.5.
void MapView::runFog()
{
    const std::string name = g_map.getShaderName();
    if (name.empty())
        return;
    if (!m_fogTimer.running())
        m_fogTimer.restart();
    const PainterShaderProgramPtr fog = g_shaders.getShader(kFogShader);
    const float t = m_fogTimer.ticksElapsed() / 1000.0f;
    float opacity = 0.5f;
    if (name == kFogShader || name == kFogEndName) {
        if (fog && fog->isLinked()) {
            fog->bind();
            fog->setUniformValue("time", t);
        }
        if (t < kFogRampSeconds) {
            // Falls from 1 to 0.5 over the first six seconds: at t = 3 it is 1 - 3 * 0.5 / 6 =
            // 0.75. The end name waits for this ramp too.
            opacity = 1.0f - t * 0.5f / kFogRampSeconds;
        } else if (name == kFogEndName) {
            // Zero stands for an ending not yet begun. That is unambiguous, as t is at least six
            // seconds when it is stored here.
            if (m_fogEndStart == 0.0f)
                m_fogEndStart = t;
            if (t - m_fogEndStart < kFogRampSeconds) {
                // Climbs back from 0.5 to 1: three seconds into the ending it is 0.75.
                opacity = (t - m_fogEndStart) * 0.5f / kFogRampSeconds + 0.5f;
            } else {
                m_fogEndStart = 0.0f;
                // Clearing the name ends the fog, and stopping the timer lets the next one begin
                // its ramp from zero.
                g_map.setShaderName("");
                m_fogTimer.stop();
            }
        }
    }
    m_fogOpacity = opacity;
    // The name is asked for again because the ending above may have just cleared it.
    if (g_map.getShaderName().empty() || !fog || !fog->isLinked())
        return;
    fog->bind();
    fog->setUniformValue("opacity", opacity);
    g_painter->setShaderProgram(fog);
}

// Turns a map position into a screen point: buffer pixel, minus the source's corner, times the
// stretch, plus the widget's corner. Pixel 96 with a source starting at 32, a stretch of 2 and a
// widget at 10 gives (96 - 32) * 2 + 10 = 138.
Point MapView::screenPoint(const FrameState& frame, const Position& position) const
{
    const Point fb = transformPositionTo2D(position, frame.camera);
    return Point(static_cast<int>((fb.x - frame.src.left()) * frame.stretchX) + frame.rect.left(),
        static_cast<int>((fb.y - frame.src.top()) * frame.stretchY) + frame.rect.top());
}

void MapView::drawMarkers(FrameState& frame)
{
    for (const auto& [tile, items] : frame.labelTiles) {
        const Point fb = transformPositionTo2D(tile->getPosition(), frame.camera);
        // The 48 is taken off after the stretch, so labels stand the same number of screen pixels
        // above their tile at any zoom.
        const Point screen(static_cast<int>((fb.x - frame.src.left()) * frame.stretchX) + frame.rect.left(),
            static_cast<int>((fb.y - frame.src.top()) * frame.stretchY - 48) + frame.rect.top());
        for (Item* item : items) {
            CachedText& label = item->getLabelText();
            label.draw(Rect(screen, label.getTextSize()));
        }
    }

    // The texture is asked for only if there is a circle to draw; if it is null, the loop skips
    // its tiles.
    const TexturePtr circle = frame.questTiles.empty() ? nullptr : g_textures.getTexture("/data/images/game/quests/circle");
    for (Tile* tile : frame.questTiles) {
        const Position& pos = tile->getPosition();
        if (pos.z < m_cachedFirstVisibleFloor || pos.z > m_cachedLastVisibleFloor || pos.z != frame.camera.z
            || g_map.isCovered(pos, m_cachedFirstVisibleFloor) || !circle)
            continue;
        // The circle rises with what is stacked on the tile. The lift is in buffer pixels and so
        // comes before the stretch, whereas the 16 added below is in screen pixels.
        const int elevation = static_cast<int>(tile->getDrawElevation() * frame.scale);
        const Point fb = transformPositionTo2D(pos, frame.camera) - Point(elevation, elevation);
        const Point screen(static_cast<int>((fb.x - frame.src.left()) * frame.stretchX) + frame.rect.left() + 16,
            static_cast<int>((fb.y - frame.src.top()) * frame.stretchY) + frame.rect.top() + 16);
        g_painter->drawTexturedRect(Rect(screen, circle->getSize()), circle);
    }
}

// Points to the quest target: a pin on the spot when it is in view, otherwise an arrow at the edge
// of the map turned towards it. A target on another floor also gets a text with the difference.
void MapView::drawQuestArrow(FrameState& frame)
{
    const SessionLink::QuestArrow arrow = SessionLink::current().getQuestArrow();
    const Position target(arrow.x, arrow.y, arrow.z);
    if (arrow.alpha <= 0 || !target.isValid())
        return;
    const Point point = screenPoint(frame, target);
    g_painter->setOpacity(arrow.alpha / 100.0f);
    const Size side(kQuestArrowSide, kQuestArrowSide);
    const Rect& rect = frame.rect;
    // In view means within half the visible size on both axes, rounded down: 15 squares wide
    // allows 7 to either side. The floor plays no part here.
    if (std::abs(target.x - frame.camera.x) <= m_visibleDimension.width() / 2
        && std::abs(target.y - frame.camera.y) <= m_visibleDimension.height() / 2) {
        g_painter->drawTexturedRect(Rect(point, side), g_textures.getTexture("/data/images/game/quests/arrow_bg"));
        g_painter->drawTexturedRect(Rect(point, side), g_textures.getTexture("/data/images/game/quests/pin"));
    } else if (const auto crossing = borderCrossing(rect, point)) {
        const Point q(static_cast<int>(std::floor(crossing->first)), static_cast<int>(std::floor(crossing->second)));
        g_painter->drawTexturedRect(Rect(q, side), g_textures.getTexture("/data/images/game/quests/arrow_bg"));
        const Point center = rect.center();
        g_painter->pushTransformMatrix();
        // The centre of the 24-pixel arrow is 12 from its corner. With y growing downwards, a
        // target to the right gives angle 0 and one straight below a quarter turn. The background
        // is drawn before the rotation and stays upright.
        g_painter->rotateAround(
            q.x + 12.0f, q.y + 12.0f, std::atan2(static_cast<float>(point.y - center.y), static_cast<float>(point.x - center.x)));
        g_painter->drawTexturedRect(Rect(q, side), g_textures.getTexture("/data/images/game/quests/arrow"));
        g_painter->popTransformMatrix();
    }

    // Lower z is higher up, so from floor 7 a target on floor 5 reads +2 and one on floor 9 reads
    // -2.
    const int d = frame.camera.z - target.z;
    if (d != 0) {
        const std::string text = stdext::format(floorFormatFor(g_gameConfig.getLanguage()), d > 0 ? "+" : "", d);
        // The text is laid out again only when it changes; the count of 0 makes sure that the
        // first one gets its font and alignment.
        if (text != m_floorText.getText() || m_floorTextLayouts == 0) {
            m_floorText.setFont(g_fonts.getFont("creature-name-font-orange"));
            m_floorText.setAlign(Fw::AlignCenter);
            m_floorText.setText(text);
            ++m_floorTextLayouts;
        }
        m_floorText.draw(Rect(point.x - 18, point.y + 22, 66, 24));
    }
    g_painter->setOpacity(1.0f);
}

std::optional<std::pair<float, float>> MapView::borderCrossing(const Rect& rect, const Point& target)
{
    // The segment from the centre of the map to the target against the edges of the area the
    // 24-pixel arrow may stand in, left, right, top and bottom in turn; the first crossing wins.
    const float cx = static_cast<float>(rect.center().x);
    const float cy = static_cast<float>(rect.center().y);
    const float tx = static_cast<float>(target.x);
    const float ty = static_cast<float>(target.y);
    const float left = static_cast<float>(rect.left());
    const float top = static_cast<float>(rect.top());
    // Right and bottom are drawn in by the arrow's side, because the crossing becomes its
    // upper-left corner and the whole arrow has to fit.
    const float right = left + rect.width() - kQuestArrowSide;
    const float bottom = top + rect.height() - kQuestArrowSide;
    const float edges[4][4] = {
        { left, top, left, bottom },
        { right, top, right, bottom },
        { left, top, right, top },
        { left, bottom, right, bottom },
    };
    for (const auto& e : edges) {
        // Segment (c, t) against segment (e0, e1).
        const float rx = tx - cx, ry = ty - cy;
        const float sx = e[2] - e[0], sy = e[3] - e[1];
        const float denominator = rx * sy - ry * sx;
        // Parallel segments have no single crossing, and dividing by zero would follow.
        if (denominator == 0.0f)
            continue;
        // u runs from the centre to the target and v along the edge; both must lie in 0 to 1. With
        // centre (240, 160), target (1000, 160) and the right edge at 456, u = 216 / 760, about
        // 0.28, and the arrow stands at (456, 160).
        const float u = ((e[0] - cx) * sy - (e[1] - cy) * sx) / denominator;
        const float v = ((e[0] - cx) * ry - (e[1] - cy) * rx) / denominator;
        if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
            continue;
        const float x = cx + u * rx;
        const float y = cy + u * ry;
        if (x == 0.0f && y == 0.0f)
            continue;
        return std::make_pair(x, y);
    }
    // A target inside the area crosses no edge, and the caller then draws no arrow.
    return std::nullopt;
}

// Keeps widgets pinned to map positions in place and drops expired ones. The loop moves the
// iterator itself, since erasing returns the next one.
void MapView::drawPinnedWidgets(FrameState& frame)
{
    const int64_t now = wallClockSeconds();
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        WidgetRecord& record = it->second;
        const UIWidgetPtr widget = record.widget;
        if (!widget || widget->isDestroyed()) {
            ++it;
            continue;
        }
        // Hidden widgets are dealt with before the expiry, so an expired record stays until its
        // position is on the camera's floor and uncovered.
        if (record.position.z != frame.camera.z || g_map.isCovered(record.position, m_cachedFirstVisibleFloor)) {
            widget->setVisible(false);
            ++it;
            continue;
        }
        // An expiry of 0 means the widget has no end; a record whose second is the current one is
        // still shown.
        if (record.expiry != 0 && record.expiry < now) {
            it = m_widgets.erase(it);
            continue;
        }
        const Point fb = transformPositionTo2D(record.position, frame.camera);
        // The record's offset is in buffer pixels and grows with the stretch.
        widget->move(static_cast<int>((fb.x - frame.src.left() + record.offset.x) * frame.stretchX) + frame.rect.left(),
            static_cast<int>((fb.y - frame.src.top() + record.offset.y) * frame.stretchY) + frame.rect.top());
        // Shown after the move, so a widget that comes back does not appear at its old place
        // first.
        if (!widget->isVisible())
            widget->setVisible(true);
        ++it;
    }
}

// Draws the effects that follow creatures standing on this floor. Called once per floor from
// drawFloors, so they lie over that floor's tiles and under the floors above.
void MapView::drawAttachedEffects(FrameState& frame, int floor)
{
    if (!frame.localPlayer)
        return;
    LightView* lightView = m_drawLights ? m_lightView.get() : nullptr;
    // The map's list may change while effects draw (an effect ending removes itself): walk a copy.
    const std::vector<EffectPtr> effects = g_map.getAttachedEffects();
    for (const EffectPtr& effect : effects) {
        const CreaturePtr creature = g_map.getCreatureById(effect->getAttachedId());
        if (!creature)
            continue;
        const Position pos = creature->getPosition();
        if (pos.z != floor)
            continue;
        const TilePtr& tile = g_map.getTile(pos);
        if (!tile || g_map.isCovered(pos, m_cachedFirstVisibleFloor))
            continue;
        // The new id is stored in the effect, so the next frame asks with the turned id.
        // turnedEffect therefore has to accept each id that it can return.
        if (const auto turned = turnedEffect(effect->getId(), creature->getDirection())) {
            effect->setId(turned->id);
            if (turned->moves)
                effect->setPixelDisplacement(turned->displacement.x, turned->displacement.y);
        }
        const Point& offset = effect->getOffset();
        // Adding the offset wraps around at 65536 instead of going negative: x = 0 with an offset
        // of -1 becomes 65535.
        const Position at(static_cast<int32_t>(static_cast<uint32_t>(pos.x + offset.x) % 65536u),
            static_cast<int32_t>(static_cast<uint32_t>(pos.y + offset.y) % 65536u), pos.z);
        const Point base = transformPositionTo2D(at, frame.camera) + creature->getWalkOffset();
        // An effect with a height of its own is lifted by 6 pixels a step, so 2 gives 12 at full
        // scale; one without stands on top of the tile's stack.
        const int lift = effect->getAttachment() != Effect::kNoHeight ? static_cast<int>(effect->getAttachment() * 6 * frame.scale)
                                                                      : static_cast<int>(tile->getDrawElevation() * frame.scale);
        effect->drawEffect(base - Point(lift, lift), frame.scale, true, 0, 0, lightView);
    }
}

// Picks the picture of an effect for the way its creature faces. An empty result leaves the effect
// as it is; moves tells whether the displacement is to be applied as well.
std::optional<MapView::TurnedEffect> MapView::turnedEffect(uint32_t id, Kzn::Direction direction)
{
    // Four pictures of one aura, one per side the creature faces, each shifted to stand around it.
    struct Side {
        Kzn::Direction direction;
        uint32_t id;
        Point displacement;
    };
    // Diagonal facings share the side pictures: an effect 93 on a creature facing north-east
    // becomes 95, shifted by (144, 80).
    static const Side kAuraSides[] = {
        { Kzn::North, 94, { 80, 0 } },
        { Kzn::East, 95, { 144, 80 } },
        { Kzn::NorthEast, 95, { 144, 80 } },
        { Kzn::SouthEast, 95, { 144, 80 } },
        { Kzn::South, 93, { 80, 144 } },
        { Kzn::West, 96, { 0, 80 } },
        { Kzn::SouthWest, 96, { 0, 80 } },
        { Kzn::NorthWest, 96, { 0, 80 } },
    };
    // Pairs of a lengthwise and a crosswise picture; diagonal facings keep the id they have.
    struct Pair {
        uint32_t first;
        uint32_t second;
        uint32_t northSouth;
        uint32_t eastWest;
    };
    // The first pair is the other way round from the rest: 1004 becomes 1005 when facing north,
    // while 1030 stays 1030.
    static constexpr Pair kPairs[] = {
        { 1004, 1005, 1005, 1004 },
        { 1030, 1031, 1030, 1031 },
        { 1034, 1035, 1034, 1035 },
    };
    if (id >= 93 && id <= 96) {
        for (const Side& side : kAuraSides) {
            if (side.direction == direction)
                return TurnedEffect { side.id, side.displacement, true };
        }
        return std::nullopt;
    }
    for (const Pair& pair : kPairs) {
        if (id != pair.first && id != pair.second)
            continue;
        if (direction == Kzn::North || direction == Kzn::South)
            return TurnedEffect { pair.northSouth, Point(), false };
        if (direction == Kzn::East || direction == Kzn::West)
            return TurnedEffect { pair.eastWest, Point(), false };
        return std::nullopt;
    }
    return std::nullopt;
}

// Draws names and bars for the creatures found by the last full rebuild. Their positions are read
// anew, so the information follows them as they walk.
void MapView::drawCreatureInformation(FrameState& frame)
{
    int flags = 0;
    if (m_drawNames)
        flags |= Kzn::DrawNames;
    if (m_drawHealthBars)
        flags |= Kzn::DrawBars;
    for (const CreaturePtr& creature : m_cachedFloorVisibleCreatures) {
        if (!creature->canBeSeen())
            continue;
        const Position pos = creature->getPosition();
        Point p = transformPositionTo2D(pos, frame.camera) - frame.src.topLeft();
        const PointF& jump = creature->getJumpOffset();
        // These offsets are in unscaled art pixels, so they take the tile scale first and the
        // stretch to the screen afterwards.
        p += (creature->getDrawOffset() + Point(16 - creature->getDisplacementX(), -2 - creature->getDisplacementY())) * frame.scale;
        p -= Point(static_cast<int>(std::lround(jump.x * frame.scale)), static_cast<int>(std::lround(jump.y * frame.scale)));
        const Point screen(
            static_cast<int>(p.x * frame.stretchX) + frame.rect.left(), static_cast<int>(p.y * frame.stretchY) + frame.rect.top());
        // A covered creature is not skipped here; drawInformation is told and decides what to
        // show.
        creature->drawInformation(screen, g_map.isCovered(pos, m_cachedFirstVisibleFloor), frame.rect, flags);
    }
}

void MapView::drawTexts(FrameState& frame)
{
    const std::vector<ThingPtr> texts = g_map.getStaticTexts();
    for (const ThingPtr& thing : texts) {
        auto* text = dynamic_cast<StaticText*>(thing.get());
        if (!text)
            continue;
        Position pos = text->getPosition();
        if (text->getCid() != 0) {
            // A text tied to a creature moves with it, and falls back to its own position when the
            // creature is no longer found.
            if (const CreaturePtr creature = g_map.getCreatureById(static_cast<uint32_t>(text->getCid())))
                pos = creature->getPosition();
        }
        // Texts with message mode 0 show on the camera's floor only, the others from any floor.
        if (pos.z != frame.camera.z && text->getMessageMode() == 0)
            continue;
        const Point p = screenPoint(frame, pos);
        CachedText& cached = text->getCachedText();
        const Size size = cached.getTextSize();
        // Centres the box on the point, 20 pixels to the right: at x = 200 a text 100 wide starts
        // at 170. The next line fits it to the map's rectangle, so texts near the edge stay
        // readable.
        Rect box(p.x - size.width() / 2 + 20, p.y - size.height() + 5, size.width(), size.height());
        box.bind(frame.rect);
        g_painter->setColor(text->getColor());
        cached.draw(box);
    }
    // The markers and the quest arrow come next and would otherwise take the last text's colour.
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
}

// Draws the moving texts last among the texts, on the camera's floor only. The null check passes
// over things of another type.
void MapView::drawAnimatedTexts(FrameState& frame)
{
    const std::vector<ThingPtr> texts = g_map.getAnimatedTexts();
    for (const ThingPtr& thing : texts) {
        auto* text = dynamic_cast<AnimatedText*>(thing.get());
        if (text && text->getPosition().z == frame.camera.z)
            text->drawText(screenPoint(frame, text->getPosition()), frame.rect);
    }
}
