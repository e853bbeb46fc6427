/*
 * Turns one sprite id into a texture and draws it as part of a widget. The id comes from a direct
 * call or from a style, and the texture is built at that moment. Drawing only reuses it, so a
 * changed sprite file shows after the next setSpriteId.
 */
#include "client/widgets/UISprite.h"

#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/things/SpriteManager.h"

UISprite::UISprite() = default;

UISprite::~UISprite() = default;

void UISprite::drawSelf(Fw::DrawPane drawPane)
{
    if (!(drawPane & Fw::ForegroundPane))
        return;

    const Rect& rect = getRect();
    if (getBackgroundColor().a() > 0.003f)
        drawBackground(rect);
    drawImage(rect);
    // The tint stays with the painter for what follows.
    if (m_spriteVisible && m_sprite) {
        g_painter->setColor(m_spriteColor);
        g_painter->drawTexturedRect(getPaddingRect(), m_sprite);
    }
    drawBorder(rect);
    drawIcon(rect);
    drawText(rect);
}

void UISprite::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const KSMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "sprite-id")
            setSpriteId(node->value<int>());
        else if (tag == "sprite-visible")
            setSpriteVisible(node->value<bool>());
        else if (tag == "sprite-color")
            setSpriteColor(node->value<Color>());
    }
}

void UISprite::setSpriteId(int id)
{
    // An id given too early is dropped, not remembered: a style applied before the load has to be
    // applied again.
    if (!g_sprites.isLoaded())
        return;
    // Only 16 bits are kept, so 65537 selects sprite 1 and 65536 becomes 0, which leaves no
    // texture.
    m_spriteId = static_cast<uint16_t>(id);
    // Dropped before the lookup, so a failed one cannot leave the old sprite on screen; m_spriteId
    // still holds the new id.
    m_sprite = nullptr;
    // After an unload the file is gone though the loaded flag stays: no image, so no texture.
    if (m_spriteId != 0) {
        if (const ImagePtr image = g_sprites.getSpriteImage(m_spriteId))
            m_sprite = TexturePtr(new Texture(image, false, false));
    }
}

void UISprite::clearSprite()
{
    if (!g_sprites.isLoaded())
        return;
    m_spriteId = 0;
    m_sprite = nullptr;
}
