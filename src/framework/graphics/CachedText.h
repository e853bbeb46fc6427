#pragma once

#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"

#include <string>

// A short text drawn with a bitmap font whose glyph quads are kept between draws: they are built
// again only when the text, the font or the target rectangle changes. Game objects and the map
// view embed one.
class CachedText {
public:
    // The manager's default font, centred.
    CachedText();

    void draw(const Rect& rect);
    // Wraps the text to the width with the font (nothing without a font).
    void wrapText(int maxWidth);
    void setFont(const BitmapFontPtr& font);
    void setText(const std::string& text);
    void setAlign(int align);

    const std::string& getText() const { return m_text; }
    // The size laid out top-left, whatever the drawing alignment.
    const Size& getTextSize() const { return m_textSize; }
    const BitmapFontPtr& getFont() const { return m_font; }
    int getAlign() const { return m_align; }

private:
    void update();

    std::string m_text;
    Size m_textSize;
    bool m_textMustRecache = true;
    CoordsBuffer m_textCoordsBuffer;
    Rect m_textCachedScreenCoords;
    BitmapFontPtr m_font;
    int m_align;
};
