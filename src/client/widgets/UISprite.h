#pragma once

#include "framework/util/Color.h"
#include "framework/graphics/declarations.h"
#include "framework/ui/UIWidget.h"

#include <cstdint>
#include <string>

class UISprite;
using UISpritePtr = stdext::shared_object_ptr<UISprite>;

// One raw sprite of the sprite file, stretched over the padding rectangle in a tint. The sprite
// becomes a texture of its own when its id is set.
class UISprite : public UIWidget {
public:
    UISprite();
    ~UISprite() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;

    // Both do nothing until a sprite file was loaded.
    void setSpriteId(int id);
    void clearSprite();
    int getSpriteId() const { return m_spriteId; }
    void setSpriteColor(const Color& color) { m_spriteColor = color; }
    const Color& getSpriteColor() const { return m_spriteColor; }
    void setSpriteVisible(bool visible) { m_spriteVisible = visible; }
    bool isSpriteVisible() const { return m_spriteVisible; }
    bool hasSprite() const { return static_cast<bool>(m_sprite); }

private:
    TexturePtr m_sprite;
    uint16_t m_spriteId = 0;
    Color m_spriteColor { 1.0f, 1.0f, 1.0f, 1.0f };
    bool m_spriteVisible = true;
};
