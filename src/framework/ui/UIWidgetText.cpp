/*
 * Takes care of a widget's text from style key to pixels: it reads the text keys of a style node,
 * lays the string out and paints it. m_text holds the plain string and m_drawText the wrapped form
 * that is measured and drawn; updateText derives the second from the first, resizes the widget
 * where the text decides its size, and raises m_textMustRecache. Glyph rectangles and coloured
 * layers are rebuilt lazily, by the next drawText that sees that flag or a moved area. When
 * m_textSegments is not empty, the rich text layout and layer functions take over. Where a
 * TrueType font is in use it goes before the bitmap font.
 */
#include "framework/stdext/text.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TtfFont.h"
#include "framework/ui/UITranslator.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <sstream>
#include <typeinfo>

namespace {

using Entry = const KSMLNodePtr&;

// Colours of the text keys go through the colour reader, not the node conversion, so that a
// value that is no colour is opaque white instead of an error.
Color colorText(Entry e) { return Color(e->value<std::string>()); }

// Reads two integers separated by white space, so "2 3" gives Point(2, 3). Both start at 0 and a
// failed extraction leaves 0, so "5" gives Point(5, 0), and an empty text gives zeros, which
// textPasses takes as no shadow.
Point shadowOffset(Entry e)
{
    std::istringstream in(e->value<std::string>());
    int x = 0;
    int y = 0;
    in >> x >> y;
    return Point(x, y);
}

// Every entry goes through the widget's own setter, so a key in a style has the same effect as the
// call from code, new layout included.
const KSMLKeyTable<UIWidget>& textKeys()
{
    // Built on the first call and shared by all widgets from then on. Both spellings of the
    // TrueType font and size keys stay valid because each has an entry of its own.
    static const KSMLKeyTable<UIWidget> keys {
        { "text", [](UIWidget& w, Entry e) { w.setText(e->value<std::string>(), false, true); } },
        { "text-align", [](UIWidget& w, Entry e) { w.setTextAlign(Fw::translateAlignment(e->value<std::string>())); } },
        { "text-offset", [](UIWidget& w, Entry e) { w.setTextOffset(e->value<Point>()); } },
        { "text-wrap", [](UIWidget& w, Entry e) { w.setTextWrap(e->value<bool>()); } },
        { "text-auto-resize", [](UIWidget& w, Entry e) { w.setTextAutoResize(e->value<bool>()); } },
        { "text-horizontal-auto-resize", [](UIWidget& w, Entry e) { w.setTextHorizontalAutoResize(e->value<bool>()); } },
        { "text-vertical-auto-resize", [](UIWidget& w, Entry e) { w.setTextVerticalAutoResize(e->value<bool>()); } },
        { "text-only-upper-case", [](UIWidget& w, Entry e) { w.setTextOnlyUpperCase(e->value<bool>()); } },
        { "text-outline", [](UIWidget& w, Entry e) { w.setTextOutlineWidth(e->value<int>()); } },
        { "text-outline-color", [](UIWidget& w, Entry e) { w.setTextOutlineColor(colorText(e)); } },
        { "text-shadow", [](UIWidget& w, Entry e) { w.setTextShadowOffset(shadowOffset(e)); } },
        { "text-shadow-color", [](UIWidget& w, Entry e) { w.setTextShadowColor(colorText(e)); } },
        { "font", [](UIWidget& w, Entry e) { w.setFont(e->value<std::string>()); } },
        { "font-ttf", [](UIWidget& w, Entry e) { w.setTtfFont(e->value<std::string>()); } },
        { "ttf-font", [](UIWidget& w, Entry e) { w.setTtfFont(e->value<std::string>()); } },
        { "font-size", [](UIWidget& w, Entry e) { w.setTtfFontSize(e->value<int>()); } },
        { "ttf-font-size", [](UIWidget& w, Entry e) { w.setTtfFontSize(e->value<int>()); } },
    };
    return keys;
}

// Judged on the byte, after truncation: an alpha of 0.003 is 0.765 of 255, becomes 0 and counts as
// transparent.
bool transparent(const Color& color) { return color.a8() == 0; }

// Both corners take the same offset, so the size stays as it was.
Rect moved(const Rect& rect, const Point& offset) { return Rect(rect.topLeft() + offset, rect.bottomRight() + offset); }

} // namespace

void UIWidget::parseTextStyle(const KSMLNodePtr& styleNode) { textKeys().apply(*this, styleNode); }

// Stores a new text and lays it out again if something changed. With markup, asked for by the
// caller or forced by m_alwaysColorize, the joined texts of the segments become the plain text; if
// no segment comes out, the string is kept as given. onTextChange is called when the plain text
// differs and dontFireLuaCall is false.
void UIWidget::setText(std::string text, bool dontFireLuaCall, bool parseMarkup)
{
    // Comes before the comparison with m_text, which already holds capitals: setting "abc" over
    // "ABC" is then no change.
    if (m_textOnlyUpperCase)
        stdext::toupper(text);

    const bool markup = parseMarkup || m_alwaysColorize;
    // Must be read before either branch below overwrites the list.
    const bool hadSegments = !m_textSegments.empty();
    if (markup) {
        m_textSegments = setColoredText(text);
        m_richTextLines.clear();
        if (!m_textSegments.empty()) {
            text.clear();
            for (const TextSegment& segment : m_textSegments)
                text += segment.text;
        }
    } else {
        m_textSegments.clear();
        m_richTextLines.clear();
    }

    if (text == m_text) {
        // The segments may have changed under the same plain text, or gone: either way what was
        // laid out and cached for them is stale.
        if (markup || hadSegments)
            updateText();
        return;
    }
    // The old string is moved aside so that the callback can have both. By the time it runs, the
    // new text is stored and laid out.
    const std::string oldText = std::move(m_text);
    m_text = std::move(text);
    updateText();
    if (!dontFireLuaCall)
        onTextChange(m_text, oldText);
}

void UIWidget::setTextAlign(Fw::AlignmentFlag align)
{
    m_textAlign = align;
    updateText();
}

void UIWidget::setTextOffset(const Point& offset)
{
    m_textOffset = offset;
    updateText();
}

void UIWidget::setTextWrap(bool wrap)
{
    m_textWrap = wrap;
    updateText();
}

void UIWidget::setTextAutoResize(bool autoResize)
{
    m_textHorizontalAutoResize = autoResize;
    m_textVerticalAutoResize = autoResize;
    updateText();
}

void UIWidget::setTextHorizontalAutoResize(bool autoResize)
{
    m_textHorizontalAutoResize = autoResize;
    updateText();
}

void UIWidget::setTextVerticalAutoResize(bool autoResize)
{
    m_textVerticalAutoResize = autoResize;
    updateText();
}

// Sends the current text through setText, which converts it when the flag is on. m_text keeps the
// converted form, so switching the flag off does not bring lower-case letters back.
void UIWidget::setTextOnlyUpperCase(bool onlyUpperCase)
{
    m_textOnlyUpperCase = onlyUpperCase;
    setText(m_text, false, true);
}

// An outline moves no glyph of the text itself, so no new layout is needed; the same holds for the
// three setters that follow.
void UIWidget::setTextOutlineWidth(int width)
{
    m_textOutlineWidth = width;
    markTextLayers();
}

void UIWidget::setTextOutlineColor(const Color& color)
{
    m_textOutlineColor = color;
    markTextLayers();
}

void UIWidget::setTextShadowOffset(const Point& offset)
{
    m_textShadowOffset = offset;
    markTextLayers();
}

void UIWidget::setTextShadowColor(const Color& color)
{
    m_textShadowColor = color;
    markTextLayers();
}

// The event comes last, so a listener that measures the widget already meets the layout in the new
// font.
void UIWidget::setFont(const std::string& fontName)
{
    m_font = g_fonts.getFont(fontName);
    updateText();
    onFontChange(fontName);
}

// Takes a font object without a lookup by name, and unlike setFont raises no onFontChange.
void UIWidget::setBitmapFont(const BitmapFontPtr& font)
{
    m_font = font;
    updateText();
}

// Names the bitmap font, even while a TrueType font is drawing; without one the name is empty.
std::string UIWidget::getFont() const { return m_font ? m_font->getName() : std::string(); }

void UIWidget::setTtfFont(const std::string& fontName)
{
    if (fontName.empty()) {
        m_useTtfFont = false;
        m_ttfFont = nullptr;
        return;
    }
    m_ttfFont = g_fonts.getTtfFont(fontName);
    if (!m_ttfFont)
        return;
    m_useTtfFont = true;
    // A size chosen before the font has no atlas in it yet, and without one nothing is drawn.
    if (!m_ttfFont->getGlyphAtlas(m_ttfFontSize))
        m_ttfFont->buildGlyphAtlas(m_ttfFontSize);
    updateText();
    onFontChange(fontName);
}

// Without a TrueType font in use the size is just remembered, and setTtfFont builds the atlas for
// it later.
void UIWidget::setTtfFontSize(int size)
{
    m_ttfFontSize = size;
    if (isDrawingTtf())
        m_ttfFont->buildGlyphAtlas(size);
    updateText();
}

// For a TrueType font the height is the font size itself; with no font at all it is 0.
int UIWidget::lineHeight() const
{
    if (isDrawingTtf())
        return m_ttfFontSize;
    return m_font ? m_font->getGlyphHeight() : 0;
}

// Measures m_drawText, so the answer is current only after updateText has refreshed that string.
// The alignment is fixed because just the size is wanted here.
Size UIWidget::getTextSize()
{
    Size size;
    if (isDrawingTtf())
        m_ttfFont->computeGlyphPositions(m_drawText, m_ttfFontSize, Fw::AlignTopLeft, &size);
    else if (m_font)
        m_font->computeGlyphPositions(m_drawText, Fw::AlignTopLeft, &size);
    return size;
}

// Takes the bare text size, without the padding and m_textOffset that updateText adds when it
// sizes the widget.
void UIWidget::resizeToText()
{
    const Size size = getTextSize();
    resize(size.width(), size.height());
}

// Adds a line at the end and drops lines from the front until at most maxLines remain; 0 or less
// keeps them all. A plain widget of fixed size has its two strings edited in place, wrapping just
// the new and the dropped lines. Otherwise the whole text goes through setText. Neither way raises
// onTextChange.
void UIWidget::appendTextLine(std::string line, int maxLines)
{
    if (m_textOnlyUpperCase)
        stdext::toupper(line);
    // Offset in m_text of the first line that stays, or m_text.size() + 1 when none does. With
    // maxLines 2, "a\nb" and a new "c" there are 1 + 2 = 3 lines, so one is dropped: its break is
    // at 1, and the kept text starts at 2.
    const size_t firstKept = [&] {
        if (maxLines <= 0)
            return size_t(0);
        // The lines the text will hold, the new one included, and where the kept ones begin.
        size_t lines = m_text.empty() ? 1 : static_cast<size_t>(std::count(m_text.begin(), m_text.end(), '\n')) + 2;
        // The new line may hold breaks of its own, and each makes one more line.
        lines += static_cast<size_t>(std::count(line.begin(), line.end(), '\n'));
        size_t start = 0;
        // The comparison comes before the subtraction because an unsigned difference would wrap.
        // Once the last old line is dropped, start lies past the end of m_text and stops the loop,
        // even with some excess left.
        for (size_t excess = lines > size_t(maxLines) ? lines - maxLines : 0; excess > 0 && start <= m_text.size(); --excess) {
            const size_t end = m_text.find('\n', start);
            start = end == std::string::npos ? m_text.size() + 1 : end + 1;
        }
        return start;
    }();

    // The short way goes round setText and updateText. It is therefore open only to an exact
    // UIWidget, not a derived class, without segments and with a valid size that does not follow
    // the text.
    const bool inPlace = typeid(*this) == typeid(UIWidget) && m_textSegments.empty() && !m_textHorizontalAutoResize
        && !m_textVerticalAutoResize && m_rect.width() >= 1 && m_rect.height() >= 1;
    if (!inPlace || firstKept > m_text.size()) {
        // Laid out as a whole: the new line alone, or the text as a widget of its kind takes it.
        // A kept last line that is empty still stands before the new one.
        const bool keepsALine = !m_text.empty() && firstKept <= m_text.size();
        std::string text = keepsALine ? m_text.substr(firstKept) : std::string();
        if (keepsALine)
            text += '\n';
        text += line;
        if (firstKept > m_text.size() && maxLines > 0) {
            // The new line alone holds more lines than are kept.
            size_t start = 0;
            // No old line stays here, so the new one has at least maxLines lines and the
            // difference cannot fall below 0. With maxLines 2, "a\nb\nc" has an excess of 1 and is
            // cut to "b\nc".
            for (size_t excess = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1 - maxLines; excess > 0; --excess)
                start = text.find('\n', start) + 1;
            text.erase(0, start);
        }
        setText(std::move(text), true);
        return;
    }

    // Has to be the same test as in updateText, or the appended part would be wrapped differently
    // from the rest.
    const bool wrapping = m_textWrap && m_rect.isValid();
    // The last line of the text stays, empty or not: the new one follows it.
    const bool separate = !m_text.empty();
    if (firstKept > 0) {
        // Without wrapping m_drawText equals m_text, and one offset cuts both.
        size_t drawStart = firstKept;
        if (wrapping) {
            // The dropped lines' share of the drawn text: as many lines as they wrap into.
            const std::string dropped = wrapPlainText(m_text.substr(0, firstKept - 1));
            drawStart = 0;
            // A dropped line that wraps into three has two breaks, so n starts at 3 and drawStart
            // moves past three breaks of m_drawText. The break that ended the last dropped line
            // was left out above, as it would count as a line more. The count fits only while
            // width and font are those of the last layout.
            for (size_t n = static_cast<size_t>(std::count(dropped.begin(), dropped.end(), '\n')) + 1; n > 0; --n) {
                const size_t end = m_drawText.find('\n', drawStart);
                drawStart = end == std::string::npos ? m_drawText.size() : end + 1;
            }
        }
        m_text.erase(0, firstKept);
        m_drawText.erase(0, std::min(drawStart, m_drawText.size()));
    }
    // Decided before the cut, since m_text can be empty by now and still stand for a line: "a\n"
    // with maxLines 2 is cut to "", and adding "b" must give "\nb".
    if (separate) {
        m_text += '\n';
        m_drawText += '\n';
    }
    m_drawText += wrapping ? wrapPlainText(line) : line;
    m_text += line;
    // The fixed size needs no update, so only the glyph cache has to be marked stale.
    m_textMustRecache = true;
}

// Wraps line by line and puts the original breaks back between the results. appendTextLine depends
// on this: a text wrapped whole must equal its lines wrapped one at a time. Without a font, lines
// pass through unchanged.
std::string UIWidget::wrapPlainText(const std::string& text)
{
    const auto wrapLine = [&](const std::string& line) {
        if (isDrawingTtf())
            return m_ttfFont->wrapText(line, textAreaWidth(), m_ttfFontSize);
        if (m_font)
            return m_font->wrapText(line, textAreaWidth());
        return line;
    };
    if (text.find('\n') == std::string::npos)
        return wrapLine(text);
    std::string wrapped;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // After a final break start equals text.size(), where substr still gives an empty string,
        // so the last empty line is not lost.
        wrapped += wrapLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        wrapped += '\n';
        start = end + 1;
    }
    return wrapped;
}

// Refreshes m_drawText first, because the size is measured from it. Width or height then comes
// from the text if the rectangle has none yet (below 1) or automatic resizing is on for it.
void UIWidget::updateText()
{
    if (m_textWrap && m_rect.isValid()) {
        if (!m_textSegments.empty())
            layoutRichText();
        else
            m_drawText = wrapPlainText(m_text);
    } else {
        m_drawText = m_text;
    }

    const bool widthValid = m_rect.width() >= 1;
    const bool heightValid = m_rect.height() >= 1;
    if (!widthValid || !heightValid || m_textHorizontalAutoResize || m_textVerticalAutoResize) {
        Size textSize;
        if (m_textSegments.empty())
            textSize = getTextSize();
        else if (m_textWrap)
            textSize = Size(textAreaWidth(), richTextSize().height());
        else
            textSize = richTextSize();

        int width = m_rect.width();
        // When wrapping, the width decides the line breaks, so an existing width is kept even with
        // horizontal resizing on. Otherwise paddings of 4 and 4, an offset of 2 and a text 50 wide
        // give 60.
        if (!widthValid || (m_textHorizontalAutoResize && !m_textWrap))
            width = m_padding.left + m_padding.right + m_textOffset.x + textSize.width();
        int height = m_rect.height();
        if (!heightValid || m_textVerticalAutoResize)
            height = m_padding.top + m_padding.bottom + m_textOffset.y + textSize.height();
        resize(width, height);
    }
    m_textMustRecache = true;
}

// Rebuilds the cached glyphs and layers if the area or the text changed, then paints the layers in
// list order. The cache is compared with the area after m_textOffset, so a widget that stays put
// costs just the draw calls.
void UIWidget::drawText(const Rect& screenCoords)
{
    // A fully transparent m_color hides the whole text, shadow and outline included, since no
    // layer is reached.
    if (m_drawText.empty() || m_color.a8() == 0)
        return;

    Rect textArea = screenCoords;
    textArea.setLeft(screenCoords.left() + m_textOffset.x);
    textArea.setTop(screenCoords.top() + m_textOffset.y);
    if (textArea != m_textCachedScreenRect || m_textMustRecache) {
        m_textMustRecache = false;
        m_textCachedScreenRect = textArea;
        if (isDrawingTtf())
            m_ttfFont->computeGlyphRects(m_glyphsCoords, m_glyphsTexCoords, m_drawText, textArea, m_ttfFontSize, m_textAlign);
        else if (m_font)
            m_font->computeGlyphRects(m_glyphsCoords, m_glyphsTexCoords, m_drawText, textArea, m_textAlign);
        else
            m_glyphsCoords.clear();
        m_textLayers.clear();
        // Without any font the glyph list was cleared just above, so buildTextLayers is not called
        // and may use m_font unchecked when no TrueType font is in use.
        if (!m_glyphsCoords.empty()) {
            if (m_textSegments.empty())
                buildTextLayers(textArea);
            else
                buildRichTextLayers(textArea);
        }
    }

    TexturePtr glyphTexture;
    if (isDrawingTtf()) {
        if (const GlyphAtlas* atlas = m_ttfFont->getGlyphAtlas(m_ttfFontSize))
            glyphTexture = atlas->texture;
    } else if (m_font) {
        glyphTexture = m_font->getTexture();
    }
    // No glyph texture, for instance no atlas for the current size, means that nothing is painted,
    // not even layers with a texture of their own.
    if (!glyphTexture)
        return;

    for (TextLayer& layer : m_textLayers) {
        if (transparent(layer.color))
            continue;
        g_painter->setColor(layer.color);
        g_painter->drawTextureCoords(layer.coords, layer.texture ? layer.texture : glyphTexture);
    }
}

// Lists the copies of the glyphs from back to front: shadow, outline, then the text itself without
// offset, which so ends up on top. A transparent shadow or outline colour counts as not chosen and
// is replaced by black, at alpha 128 for the shadow and opaque for the outline.
std::vector<UIWidget::TextPass> UIWidget::textPasses(const TextSegment& style, const Color& color)
{
    std::vector<TextPass> passes;
    if (style.shadowOffset != Point())
        passes.push_back({ style.shadowOffset, transparent(style.shadowColor) ? Color(0, 0, 0, 128) : style.shadowColor });
    const int w = style.outlineWidth;
    if (w > 0) {
        const Color outline = transparent(style.outlineColor) ? Color(0, 0, 0, 255) : style.outlineColor;
        // Only the ring at distance w, walked along it rather than across the whole square: a
        // wide outline costs its 8w layers, not (2w + 1)^2 steps.
        passes.reserve(passes.size() + 8 * static_cast<size_t>(w) + 1);
        for (int i = -w; i <= w; ++i) {
            // The two outer values of i take the whole side, those between just its two ends. For
            // w = 2 that makes 5 + 3 * 2 + 5 = 16 points, the 8w reserved above.
            if (std::abs(i) == w) {
                for (int j = -w; j <= w; ++j)
                    passes.push_back({ Point(i, j), outline });
            } else {
                passes.push_back({ Point(i, -w), outline });
                passes.push_back({ Point(i, w), outline });
            }
        }
    }
    passes.push_back({ Point(), color });
    return passes;
}

// A glyph needs both its place and its part of the texture, so the lists are walked together up to
// the end of the shorter one, and a pair with an invalid half is skipped.
void UIWidget::addGlyphRects(CoordsBuffer& coords, const std::vector<Rect>& rects, const std::vector<Rect>& texRects, const Point& offset)
{
    for (size_t g = 0; g < rects.size() && g < texRects.size(); ++g) {
        const Rect dest = moved(rects[g], offset);
        if (dest.isValid() && texRects[g].isValid())
            coords.addRect(dest, texRects[g]);
    }
}

// Plain text: each pass a copy of the glyphs at its offset.
void UIWidget::buildTextLayers(const Rect& textArea)
{
    // The widget's own shadow and outline are put into a segment so that textPasses can serve
    // plain text in the same form.
    TextSegment style;
    style.shadowOffset = m_textShadowOffset;
    style.shadowColor = m_textShadowColor;
    style.outlineWidth = m_textOutlineWidth;
    style.outlineColor = m_textOutlineColor;

    TexturePtr texture;
    if (isDrawingTtf()) {
        if (const GlyphAtlas* atlas = m_ttfFont->getGlyphAtlas(m_ttfFontSize))
            texture = atlas->texture;
    } else {
        texture = m_font->getTexture();
    }

    for (const TextPass& pass : textPasses(style, m_color)) {
        TextLayer& layer = m_textLayers.emplace_back();
        layer.color = pass.color;
        layer.texture = texture;
        // A bitmap font reuses the rectangles drawText has just computed and shifts them; a
        // TrueType font lays the string out again in the moved area.
        if (isDrawingTtf())
            m_ttfFont->drawText(layer.coords, m_drawText, moved(textArea, pass.offset), m_ttfFontSize, m_textAlign);
        else
            addGlyphRects(layer.coords, m_glyphsCoords, m_glyphsTexCoords, pass.offset);
    }
}
