// Brace markup: "{attributes..., text}" groups cut a text into segments with their own colour,
// font, size, outline and shadow; the segments are laid out into wrapped lines and drawn in
// layers. Markup can come from other players (chat), so nothing here opens a file, every number
// is read without throwing, and the values that decide how much is built or where it is drawn
// stay in bounds.
#include "framework/stdext/text.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TtfFont.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using TextSegment = UIWidget::TextSegment;

// The bounds of what markup may ask for: a TrueType size, an outline of 8w layers, a shadow that
// moves glyph rectangles; values outside make the attribute unrecognised, so its part is shown as
// text.
constexpr int kMaxMarkupFontSize = 256;
constexpr int kMaxMarkupOutlineWidth = 16;
constexpr int kMaxMarkupShadowOffset = 256;
// The one size whose atlas a TrueType font builds when it loads.
constexpr int kLoadedTtfSize = 12;

// The bitmap font that carries the mouse-button glyphs.
constexpr const char* kMouseGlyphFont = "rajdhani-16px";

struct MouseGlyph {
    std::string_view name;
    char glyph;
};
constexpr MouseGlyph kMouseGlyphs[] = {
    { "leftmousebutton", '\xCA' },
    { "lmb", '\xCA' },
    { "rightmousebutton", '\xCB' },
    { "rmb", '\xCB' },
};

std::string trimmed(std::string text)
{
    stdext::trim(text);
    return text;
}

// An integer read as the standard string-to-int conversion reads it (leading white space, a
// sign, digits, anything after ignored), but failing with no value instead of throwing: no
// digits, or a value outside 32 bits.
std::optional<int> readInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (i == digits)
        return std::nullopt;
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> readIntIn(std::string_view text, int low, int high)
{
    std::optional<int> value = readInt(text);
    if (value && (*value < low || *value > high))
        return std::nullopt;
    return value;
}

// The words of an outline or shadow value, cut at commas and white space.
std::vector<std::string> words(const std::string& value)
{
    std::vector<std::string> result;
    for (std::string& word : stdext::split(value, ", \t\r\n\f\v")) {
        if (!word.empty())
            result.push_back(std::move(word));
    }
    return result;
}

bool applyOutline(TextSegment& segment, const std::string& value)
{
    const std::vector<std::string> w = words(value);
    const std::optional<int> width = w.empty() ? std::nullopt : readIntIn(w[0], 0, kMaxMarkupOutlineWidth);
    if (!width)
        return false;
    segment.outlineWidth = *width;
    segment.outlineColor = w.size() > 1 ? Color(w[1]) : Color(0, 0, 0, 255);
    return true;
}

bool applyShadow(TextSegment& segment, const std::string& value)
{
    const std::vector<std::string> w = words(value);
    const std::optional<int> x = w.empty() ? std::nullopt : readIntIn(w[0], -kMaxMarkupShadowOffset, kMaxMarkupShadowOffset);
    if (!x)
        return false;
    std::optional<int> y = x;
    if (w.size() > 1)
        y = readIntIn(w[1], -kMaxMarkupShadowOffset, kMaxMarkupShadowOffset);
    if (!y)
        return false;
    segment.shadowOffset = Point(*x, *y);
    segment.shadowColor = w.size() > 2 ? Color(w[2]) : Color(0, 0, 0, 128);
    return true;
}

bool applySize(TextSegment& segment, const std::string& value)
{
    const std::optional<int> size = readIntIn(value, 0, kMaxMarkupFontSize);
    if (!size)
        return false;
    segment.size = *size;
    return true;
}

struct Attribute {
    std::string_view key;
    bool (*apply)(TextSegment& segment, const std::string& value);
};

constexpr Attribute kAttributes[] = {
    { "color",
        [](TextSegment& s, const std::string& v) {
            s.color = Color(v);
            return true;
        } },
    { "font",
        [](TextSegment& s, const std::string& v) {
            s.font = v;
            s.ttf = false;
            return true;
        } },
    { "font-ttf",
        [](TextSegment& s, const std::string& v) {
            s.font = v;
            s.ttf = true;
            return true;
        } },
    { "size", &applySize },
    { "text-outline", &applyOutline },
    { "text-outline-color",
        [](TextSegment& s, const std::string& v) {
            s.outlineColor = Color(v);
            return true;
        } },
    { "text-shadow", &applyShadow },
    { "text-shadow-color",
        [](TextSegment& s, const std::string& v) {
            s.shadowColor = Color(v);
            return true;
        } },
};

bool applyAttribute(TextSegment& segment, const std::string& key, const std::string& value)
{
    for (const Attribute& attribute : kAttributes) {
        if (attribute.key == key)
            return attribute.apply(segment, value);
    }
    return false;
}

// One leading part of a group: a colour, a recognised key = value, or not an attribute.
bool parseAttribute(TextSegment& segment, const std::string& part)
{
    const std::string text = trimmed(part);
    if (text.empty())
        return false;
    if (text.front() == '#') {
        segment.color = Color(text);
        return true;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    std::string key = trimmed(text.substr(0, equals));
    stdext::tolower(key);
    return applyAttribute(segment, key, trimmed(text.substr(equals + 1)));
}

TextSegment parseGroup(const std::string& content)
{
    TextSegment segment;
    const std::vector<std::string> parts = stdext::split(content, ",");
    size_t first = 0;
    while (first < parts.size() && parseAttribute(segment, parts[first]))
        ++first;

    for (size_t i = first; i < parts.size(); ++i) {
        std::string name = trimmed(parts[i]);
        stdext::tolower(name);
        for (const MouseGlyph& glyph : kMouseGlyphs) {
            if (glyph.name == name) {
                segment.text.assign(1, glyph.glyph);
                segment.font = kMouseGlyphFont;
                segment.ttf = false;
                return segment;
            }
        }
    }

    std::string text;
    for (size_t i = first; i < parts.size(); ++i) {
        if (i > first)
            text += ',';
        text += parts[i];
    }
    segment.text = trimmed(std::move(text));
    return segment;
}

// Equal components are equal bytes; only colours that differ as floats need the byte conversion,
// which the layout would otherwise pay twice per colour for every word it appends.
bool sameColor(const Color& a, const Color& b)
{
    return a == b || (a.r8() == b.r8() && a.g8() == b.g8() && a.b8() == b.b8() && a.a8() == b.a8());
}

bool sameStyle(const TextSegment& a, const TextSegment& b)
{
    return a.ttf == b.ttf && a.size == b.size && a.outlineWidth == b.outlineWidth && a.shadowOffset == b.shadowOffset && a.font == b.font
        && sameColor(a.color, b.color) && sameColor(a.outlineColor, b.outlineColor) && sameColor(a.shadowColor, b.shadowColor);
}

// A line segment in the style of a parsed one, without copying the parsed one's whole text for
// every line it is laid out on.
TextSegment styledLike(const TextSegment& segment, const std::string& text)
{
    TextSegment line;
    line.text = text;
    line.font = segment.font;
    line.color = segment.color;
    line.size = segment.size;
    line.ttf = segment.ttf;
    line.outlineWidth = segment.outlineWidth;
    line.shadowOffset = segment.shadowOffset;
    line.outlineColor = segment.outlineColor;
    line.shadowColor = segment.shadowColor;
    return line;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

TtfFontPtr loadedTtfFont(const std::string& name)
{
    for (const TtfFontPtr& font : g_fonts.getTtfFonts()) {
        if (font->getName() == name)
            return font;
    }
    return nullptr;
}

} // namespace

std::vector<UIWidget::TextSegment> UIWidget::setColoredText(const std::string& text) const
{
    std::vector<TextSegment> segments;
    auto addPlain = [&](size_t from, size_t to) {
        TextSegment plain;
        plain.text = text.substr(from, to - from);
        plain.color = m_color;
        plain.size = -1;
        segments.push_back(std::move(plain));
    };

    size_t pos = 0;
    bool grouped = false;
    for (;;) {
        const size_t open = text.find('{', pos);
        if (open == std::string::npos)
            break;
        // Braces do not nest: the first closing brace ends the group, and an opening one with
        // none after it is text, as is everything after it then.
        const size_t close = text.find('}', open + 1);
        if (close == std::string::npos)
            break;
        if (open > pos)
            addPlain(pos, open);
        segments.push_back(parseGroup(text.substr(open + 1, close - open - 1)));
        grouped = true;
        pos = close + 1;
    }
    if (grouped && pos < text.size())
        addPlain(pos, text.size());
    return segments;
}

int UIWidget::SegmentFont::lineHeight() const
{
    if (ttf)
        return size;
    return bitmap ? bitmap->getGlyphHeight() : 0;
}

int UIWidget::SegmentFont::measure(const std::string& text) const
{
    Size box;
    if (ttf)
        ttf->computeGlyphPositions(text, size, Fw::AlignTopLeft, &box);
    else if (bitmap)
        bitmap->computeGlyphPositions(text, Fw::AlignTopLeft, &box);
    return box.width();
}

TexturePtr UIWidget::SegmentFont::texture() const
{
    if (ttf) {
        const GlyphAtlas* atlas = ttf->getGlyphAtlas(size);
        return atlas ? atlas->texture : nullptr;
    }
    return bitmap ? bitmap->getTexture() : nullptr;
}

void UIWidget::SegmentFont::glyphRects(
    std::vector<Rect>& coords, std::vector<Rect>& texCoords, const std::string& text, const Rect& area, int align) const
{
    coords.clear();
    texCoords.clear();
    if (ttf)
        ttf->computeGlyphRects(coords, texCoords, text, area, size, align);
    else if (bitmap)
        bitmap->computeGlyphRects(coords, texCoords, text, area, align);
}

UIWidget::SegmentFont UIWidget::resolveSegmentFont(const TextSegment& segment) const
{
    SegmentFont font;
    // Names are looked up among the loaded fonts only, quietly: an unknown one is the widget's.
    if (!segment.font.empty() && segment.ttf) {
        // Markup draws at the sizes the client has built an atlas for and never has a font build
        // another: each one holds every glyph of the face, and other players choose these sizes.
        // Without that size, the widget's size; without an atlas for it either, the size every
        // face is loaded with.
        if (TtfFontPtr ttf = loadedTtfFont(segment.font)) {
            for (const int size : { segment.size > 0 ? segment.size : m_ttfFontSize, m_ttfFontSize, kLoadedTtfSize }) {
                if (ttf->getGlyphAtlas(size)) {
                    font.ttf = ttf;
                    font.size = size;
                    return font;
                }
            }
        }
    } else if (!segment.font.empty() && g_fonts.fontExists(segment.font)) {
        font.bitmap = g_fonts.getFont(segment.font);
        return font;
    }
    if (isDrawingTtf()) {
        font.ttf = m_ttfFont;
        font.size = m_ttfFontSize;
    } else {
        font.bitmap = m_font;
    }
    return font;
}

void UIWidget::appendRichLineText(const TextSegment& segment, const std::string& text)
{
    if (text.empty())
        return;
    m_drawText += text;
    if (!m_richTextLines.empty()) {
        TextSegment& last = m_richTextLines.back();
        if (!last.text.empty() && last.text.back() != '\n' && sameStyle(last, segment)) {
            last.text += text;
            return;
        }
    }
    m_richTextLines.push_back(styledLike(segment, text));
}

void UIWidget::breakRichLine(const TextSegment& segment)
{
    if (!m_richTextLines.empty() && !m_richTextLines.back().text.empty() && m_richTextLines.back().text.back() != '\n') {
        m_richTextLines.back().text += '\n';
    } else {
        m_richTextLines.push_back(styledLike(segment, "\n"));
    }
    m_drawText += '\n';
    m_richLineWidth = 0;
    m_richLineStart = true;
}

void UIWidget::appendRichWord(const TextSegment& segment, const SegmentFont& font, const std::string& word, int maxWidth)
{
    const int wordWidth = font.measure(word);
    if (!m_richLineStart && m_richLineWidth + wordWidth > maxWidth)
        breakRichLine(segment);
    if (wordWidth <= maxWidth) {
        appendRichLineText(segment, word);
        m_richLineWidth += wordWidth;
        m_richLineStart = false;
        return;
    }

    // Too wide for any line: cut into pieces that fit with a hyphen after each, the last one
    // without. A piece is the longest run whose width with the hyphen fits; widths grow with the
    // run, so it is found by doubling and halving instead of measuring after every character,
    // which made an over-long word cost its length squared. The character a piece gave back to
    // the next one starts that piece unmeasured, as it did when the pieces were grown character
    // by character.
    size_t pos = 0;
    const size_t length = word.size();
    bool carried = false;
    std::string rest;
    while (pos < length) {
        const size_t remaining = length - pos;
        size_t good = carried ? 1 : 0;
        if (good == remaining) {
            rest = word.substr(pos);
            break;
        }
        auto fitsHyphenated = [&](size_t count) { return font.measure(word.substr(pos, count) + '-') <= maxWidth; };
        size_t step = 1;
        while (good + step <= remaining - 1 && fitsHyphenated(good + step)) {
            good += step;
            step *= 2;
        }
        size_t bad = std::min(good + step, remaining);
        while (bad - good > 1) {
            const size_t mid = good + (bad - good) / 2;
            if (fitsHyphenated(mid))
                good = mid;
            else
                bad = mid;
        }
        // good: the longest piece that fits hyphenated, among those that leave a character.
        size_t failing = good + 1;
        if (failing == remaining) {
            rest = word.substr(pos);
            if (font.measure(rest) <= maxWidth)
                break;
            rest.clear();
        }
        if (failing == 1) {
            appendRichLineText(segment, word.substr(pos, 1));
            breakRichLine(segment);
            pos += 1;
            carried = false;
        } else {
            appendRichLineText(segment, word.substr(pos, failing - 1) + '-');
            breakRichLine(segment);
            pos += failing - 1;
            carried = true;
        }
    }
    appendRichLineText(segment, rest);
    m_richLineWidth += rest.empty() ? 0 : font.measure(rest);
    m_richLineStart = false;
}

void UIWidget::layoutRichText()
{
    const int maxWidth = textAreaWidth();
    if (maxWidth < 1) {
        m_drawText = m_text;
        m_richTextLines.clear();
        return;
    }
    m_richTextLines.clear();
    m_drawText.clear();
    m_richLineWidth = 0;
    m_richLineStart = true;

    for (const TextSegment& segment : m_textSegments) {
        const SegmentFont font = resolveSegmentFont(segment);
        const int spaceWidth = font.measure(" ");
        const std::string& text = segment.text;
        size_t i = 0;
        while (i <= text.size()) {
            const size_t lineEnd = std::min(text.find('\n', i), text.size());
            while (i < lineEnd) {
                if (isSeparator(text[i])) {
                    while (i < lineEnd && isSeparator(text[i]))
                        ++i;
                    if (m_richLineStart)
                        continue;
                    if (m_richLineWidth + spaceWidth > maxWidth) {
                        breakRichLine(segment);
                    } else {
                        appendRichLineText(segment, " ");
                        m_richLineWidth += spaceWidth;
                    }
                } else {
                    const size_t start = i;
                    while (i < lineEnd && !isSeparator(text[i]))
                        ++i;
                    appendRichWord(segment, font, text.substr(start, i - start), maxWidth);
                }
            }
            if (lineEnd == text.size())
                break;
            breakRichLine(segment);
            i = lineEnd + 1;
        }
    }

    if (!m_drawText.empty() && m_drawText.back() == '\n')
        m_drawText.pop_back();
    if (!m_richTextLines.empty() && !m_richTextLines.back().text.empty() && m_richTextLines.back().text.back() == '\n') {
        m_richTextLines.back().text.pop_back();
        if (m_richTextLines.back().text.empty())
            m_richTextLines.pop_back();
    }
}

Size UIWidget::richTextSize() const
{
    if (m_textWrap) {
        int total = 2;
        int lineHeight = 0;
        for (const TextSegment& segment : m_richTextLines) {
            const int segmentHeight = resolveSegmentFont(segment).lineHeight();
            for (char c : segment.text) {
                if (c != '\n')
                    continue;
                total += std::max(lineHeight, segmentHeight) + 2;
                lineHeight = 0;
            }
            lineHeight = std::max(lineHeight, segmentHeight);
        }
        if (!m_richTextLines.empty())
            total += lineHeight + 2;
        return Size(0, total);
    }
    int width = 0;
    int height = 0;
    for (const TextSegment& segment : m_textSegments) {
        const SegmentFont font = resolveSegmentFont(segment);
        width += font.measure(segment.text);
        height = std::max(height, font.lineHeight());
    }
    return Size(width, height);
}

void UIWidget::buildRichTextLayers(const Rect& textArea)
{
    const bool wrapped = m_textWrap && !m_richTextLines.empty();
    const std::vector<TextSegment>& segments = wrapped ? m_richTextLines : m_textSegments;

    // The layers of each segment, shadow, outline ring, text, in one run of m_textLayers.
    struct SegmentLayers {
        size_t first = 0;
        std::vector<TextPass> passes;
        int lineHeight = 0;
    };
    std::vector<SegmentLayers> layers;
    std::vector<SegmentFont> fonts;
    layers.reserve(segments.size());
    fonts.reserve(segments.size());
    for (const TextSegment& segment : segments) {
        fonts.push_back(resolveSegmentFont(segment));
        SegmentLayers& run = layers.emplace_back();
        run.first = m_textLayers.size();
        run.passes = textPasses(segment, segment.color.a8() == 0 ? m_color : segment.color);
        run.lineHeight = fonts.back().lineHeight();
        const TexturePtr texture = fonts.back().texture();
        for (const TextPass& pass : run.passes) {
            TextLayer& layer = m_textLayers.emplace_back();
            layer.color = pass.color;
            layer.texture = texture;
        }
    }

    auto addGlyphs = [&](size_t segment, const std::vector<Rect>& coords, const std::vector<Rect>& texCoords, const Point& shift) {
        const SegmentLayers& run = layers[segment];
        for (size_t p = 0; p < run.passes.size(); ++p)
            addGlyphRects(m_textLayers[run.first + p].coords, coords, texCoords, run.passes[p].offset + shift);
    };

    std::vector<Rect> coords;
    std::vector<Rect> texCoords;
    if (!wrapped) {
        int running = 0;
        for (size_t s = 0; s < segments.size(); ++s) {
            fonts[s].glyphRects(coords, texCoords, segments[s].text, textArea, m_textAlign);
            addGlyphs(s, coords, texCoords, Point(running, 0));
            running += fonts[s].measure(segments[s].text);
            if (!segments[s].text.empty() && segments[s].text.back() == '\n')
                running = 0;
        }
        return;
    }

    // The glyphs of one line wait until its height is known: its segments share the bottom edge.
    struct Kept {
        size_t segment;
        std::vector<Rect> coords;
        std::vector<Rect> texCoords;
    };
    std::vector<Kept> kept;
    int x = textArea.left();
    int y = textArea.top();
    int lineHeight = 0;
    auto flushLine = [&]() {
        for (const Kept& k : kept)
            addGlyphs(k.segment, k.coords, k.texCoords, Point(0, lineHeight - layers[k.segment].lineHeight));
        kept.clear();
    };
    for (size_t s = 0; s < segments.size(); ++s) {
        const std::string& text = segments[s].text;
        size_t i = 0;
        for (;;) {
            const size_t end = std::min(text.find('\n', i), text.size());
            lineHeight = std::max(lineHeight, layers[s].lineHeight);
            if (end > i) {
                const std::string piece = text.substr(i, end - i);
                Kept& k = kept.emplace_back();
                k.segment = s;
                fonts[s].glyphRects(k.coords, k.texCoords, piece, Rect(Point(x, y), Point(textArea.right(), y + 9999)), Fw::AlignTopLeft);
                x += fonts[s].measure(piece);
            }
            if (end == text.size())
                break;
            flushLine();
            y += lineHeight + 2;
            x = textArea.left();
            lineHeight = 0;
            i = end + 1;
        }
    }
    flushLine();
}
