/*
 * Setters store their value and mark the quads stale, leaving the rebuild to the next draw, so
 * several changes between two draws cost one rebuild.
 */
#include "framework/graphics/CachedText.h"

#include "framework/const.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

CachedText::CachedText()
    : m_font(g_fonts.getDefaultFont())
    , m_align(Fw::AlignCenter)
{
}

void CachedText::draw(const Rect& rect)
{
    // Returning here leaves the stale mark set, so the quads are built once a font arrives.
    if (!m_font)
        return;

    if (m_textMustRecache || m_textCachedScreenCoords != rect) {
        m_textMustRecache = false;
        m_textCachedScreenCoords = rect;
        m_textCoordsBuffer.clear();
        m_font->fillTextCoords(m_textCoordsBuffer, m_text, rect, m_align);
    }

    if (m_font->getTexture())
        g_painter->drawTextureCoords(m_textCoordsBuffer, m_font->getTexture());
}

void CachedText::update()
{
    // Without a font the size keeps its last measured value.
    if (m_font)
        m_font->computeGlyphPositions(m_text, Fw::AlignTopLeft, &m_textSize);
    m_textMustRecache = true;
}

void CachedText::wrapText(int maxWidth)
{
    if (!m_font)
        return;
    // The wrapped text replaces the original, so a later, wider wrap starts from the lines already
    // broken.
    m_text = m_font->wrapText(m_text, maxWidth);
    update();
}

void CachedText::setFont(const BitmapFontPtr& font)
{
    if (m_font == font)
        return;
    m_font = font;
    update();
}

void CachedText::setText(const std::string& text)
{
    if (m_text == text)
        return;
    m_text = text;
    update();
}

void CachedText::setAlign(int align)
{
    if (m_align == align)
        return;
    m_align = align;
    m_textMustRecache = true;
}
