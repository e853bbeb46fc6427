/*
 * Loading turns a font description and its glyph sheet into two tables indexed by byte code, glyph
 * sizes and texture rectangles, and the rest of the code measures, places, crops, draws and wraps
 * text from them. readDescription has to run first, because the texture check and buildGlyphs use
 * the metrics it stores. Drawing goes from computeGlyphPositions, which lays lines out inside a
 * text box, through placeGlyph, which moves that box into the screen rectangle and crops, to a
 * coordinate buffer handed to the painter. Wrapping measures candidate strings through the same
 * layout, so it overwrites the shared position list as drawing does.
 */
#include "framework/graphics/BitmapFont.h"

#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/const.h"
#include "framework/core/Logger.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include <algorithm>

namespace {

// The largest font metric taken, beyond any glyph sheet's size.
constexpr int kMaxMetric = 4096;

// Hands the value back so that a check can wrap an assignment, and takes the node only to name the
// offending key. Both bounds are inclusive: 4096 and -4096 pass, 4097 throws.
int metric(const KSMLNodePtr& node, int value)
{
    if (value < -kMaxMetric || value > kMaxMetric)
        throw KSMLException(node, stdext::format("%s %d is outside -%d to %d", node->tag(), value, kMaxMetric, kMaxMetric));
    return value;
}

constexpr int kLineFeed = 10;
// This code gets a fixed width of 1 in buildGlyphs, and with m_spacerNoSpacing set it takes no
// glyph spacing, so a run of n of them moves the pen exactly n pixels.
constexpr int kSpacer = 127;

// The working storage every bitmap font shares (see the class comment); the positions themselves
// are the font manager's.
std::vector<Point>& sharedScaledPositions()
{
    static std::vector<Point> positions;
    return positions;
}

std::vector<int>& sharedLineWidths()
{
    static std::vector<int> widths;
    return widths;
}

CoordsBuffer& sharedCoords()
{
    static CoordsBuffer coords;
    return coords;
}

void shift(Rect& rect, int dx, int dy) { rect.moveTo(Point(rect.left() + dx, rect.top() + dy)); }

// The fallback covers only an absent key. A key that is present but does not convert raises an
// exception instead of quietly taking the default.
template <class T> T valueOr(const KSMLNodePtr& node, const std::string& tag, const T& fallback)
{
    if (KSMLNodePtr child = node->findChild(tag))
        return child->value<T>();
    return fallback;
}

} // namespace

BitmapFont::BitmapFont(const std::string& name)
    : m_name(name)
{
}

BitmapFont::~BitmapFont() = default;

void BitmapFont::load(const KSMLNodePtr& fontNode)
{
    // This comes before the cell count below, which needs m_firstGlyph from the description.
    const SheetDescription sheet = readDescription(fontNode);
    m_texture = loadDrawTexture(fontNode, sheet.imagePath);

    Size sheetSize;
    if (m_texture) {
        const Size& glSize = m_texture->getGLSize();
        // Widened before multiplying: 256 cells of 4096 x 4096 make 2^32 pixels, too many for a
        // 32-bit int. With first glyph 32 and 16 x 16 cells the product is 224 * 256 = 57344,
        // which a 256 x 224 texture matches. A mismatch is only logged and loading goes on.
        const long long cells = static_cast<long long>(256 - m_firstGlyph) * sheet.cellSize.width() * sheet.cellSize.height();
        if (cells != static_cast<long long>(glSize.width()) * glSize.height())
            g_logger.warning(stdext::format("font '%s' have wrong size", m_name));
        sheetSize = m_texture->getSize();
    }
    buildGlyphs(sheet, sheetSize);
}

void BitmapFont::loadGlyphMetrics(const KSMLNodePtr& fontNode, const Size& sheetSize) { buildGlyphs(readDescription(fontNode), sheetSize); }

// Stores the metrics in the font and returns what is needed just to build the tables. Optional
// keys are assigned their fallback when absent, so loading again does not keep values from an
// earlier description.
BitmapFont::SheetDescription BitmapFont::readDescription(const KSMLNodePtr& fontNode)
{
    SheetDescription sheet;
    sheet.imagePath = stdext::resolve_path(fontNode->valueAt<std::string>("texture"), fontNode->source());

    KSMLNodePtr cellNode = fontNode->childByTag("glyph-size");
    sheet.cellSize = cellNode->value<Size>();
    // Cells index the sheet: an empty cell would divide by zero.
    if (sheet.cellSize.width() <= 0 || sheet.cellSize.height() <= 0)
        throw KSMLException(cellNode, stdext::format("glyph-size '%s' must be positive", cellNode->rawValue()));

    m_glyphHeight = metric(fontNode->childByTag("height"), fontNode->valueAt<int>("height"));
    m_yOffset = valueOr<int>(fontNode, "y-offset", 0);

    // The glyph tables have 256 entries: a first glyph outside them would index past their end.
    m_firstGlyph = 32;
    if (KSMLNodePtr first = fontNode->findChild("first-glyph")) {
        m_firstGlyph = first->value<int>();
        if (m_firstGlyph < 0 || m_firstGlyph > 255)
            throw KSMLException(first, stdext::format("first-glyph %d is outside 0 to 255", m_firstGlyph));
    }

    m_glyphSpacing = valueOr<Size>(fontNode, "spacing", Size(0, 0));
    // Without the key a space is as wide as a whole cell, also in a font with fixed glyph widths,
    // since buildGlyphs applies this value last.
    sheet.spaceWidth = valueOr<int>(fontNode, "space-width", sheet.cellSize.width());
    m_glyphExtraWidth = valueOr<Point>(fontNode, "glyph-extra-width", Point(0, 0));
    m_spacerNoSpacing = valueOr<bool>(fontNode, "spacer-no-spacing", false);
    // The presence of the key selects fixed widths, not its value, so a width of 0 still counts as
    // fixed.
    if (KSMLNodePtr fixed = fontNode->findChild("fixed-glyph-width")) {
        sheet.fixedWidth = true;
        sheet.fixedGlyphWidth = metric(fixed, fixed->value<int>());
    }
    // Layout sums these once per glyph and line: metrics beyond any texture would overflow it.
    for (const auto& [tag, values] :
        { std::pair<const char*, std::pair<int, int>> { "glyph-size", { sheet.cellSize.width(), sheet.cellSize.height() } },
            { "y-offset", { m_yOffset, 0 } }, { "spacing", { m_glyphSpacing.width(), m_glyphSpacing.height() } },
            { "space-width", { sheet.spaceWidth, 0 } }, { "glyph-extra-width", { m_glyphExtraWidth.x, m_glyphExtraWidth.y } } }) {
        // Absent keys can be skipped: their fallbacks are zero or, for the space width, the cell
        // width checked under its own key. Only the exception matters here, so the returned values
        // are dropped.
        if (KSMLNodePtr node = fontNode->findChild(tag)) {
            metric(node, values.first);
            metric(node, values.second);
        }
    }
    return sheet;
}

TexturePtr BitmapFont::loadDrawTexture(const KSMLNodePtr& fontNode, const std::string& imagePath)
{
    // A separate drawing texture lets the widths come from one image and the pixels from
    // another; when it cannot be named the width image is drawn.
    if (KSMLNodePtr source = fontNode->findChild("texture-source")) {
        // A path that does not convert or resolve, or a texture that raises on loading, ends in
        // the fallback below. Whatever getTexture returns without raising is used as it is.
        try {
            return g_textures.getTexture(stdext::resolve_path(source->value<std::string>(), fontNode->source()));
        } catch (const stdext::exception&) {
        }
    }
    return g_textures.getTexture(imagePath);
}

void BitmapFont::buildGlyphs(const SheetDescription& sheet, const Size& sheetSize)
{
    // Fixed widths need no pixels, so the sheet image is not loaded for measuring in this case.
    if (sheet.fixedWidth) {
        for (int glyph = m_firstGlyph; glyph < 256; ++glyph)
            m_glyphsSize[glyph] = Size(sheet.fixedGlyphWidth, m_glyphHeight);
    } else {
        computeGlyphWidths(Image::load(sheet.imagePath), sheet.cellSize);
    }

    // These overrides must follow the measuring, which would give blank cells the full cell width,
    // and precede the rectangles below, which are cut to the final widths. Code 160 is the
    // no-break space in Latin-1 and matches the ordinary space.
    m_glyphsSize[32].setWidth(sheet.spaceWidth);
    m_glyphsSize[160].setWidth(sheet.spaceWidth);
    m_glyphsSize[kSpacer].setWidth(1);
    m_glyphsSize[kLineFeed] = Size(1, m_glyphHeight);

    // Without a sheet at least one cell wide there is nothing to cut rectangles from: they stay
    // empty and the font draws nothing.
    const int cellsPerRow = sheetSize.width() / sheet.cellSize.width();
    if (cellsPerRow <= 0)
        return;
    for (int glyph = m_firstGlyph; glyph < 256; ++glyph) {
        // Cells are numbered from the first glyph, row by row. With first glyph 32 and 16 cells of
        // 16 x 16 per row, code 65 has index 33, so column 1 and row 2: left 16, top 32.
        const int index = glyph - m_firstGlyph;
        const int left = (index % cellsPerRow) * sheet.cellSize.width();
        const int top = (index / cellsPerRow) * sheet.cellSize.height();
        // The corners are inclusive, hence the -1: a glyph 10 wide and 16 high at left 16, top 32
        // ends at right 25, bottom 47.
        m_glyphsTextureCoords[glyph] = Rect(Point(left, top), Point(left + m_glyphsSize[glyph].width() - 1, top + m_glyphHeight - 1));
    }
}

void BitmapFont::computeGlyphWidths(const ImagePtr& image, const Size& cellSize)
{
    const int cellWidth = cellSize.width();
    // Filled in first so that the early returns below leave usable cell-wide glyphs behind.
    for (int glyph = m_firstGlyph; glyph < 256; ++glyph)
        m_glyphsSize[glyph] = Size(cellWidth, m_glyphHeight);

    // The scan reads alpha as the fourth byte of a pixel, so only images with four bytes per pixel
    // can be measured.
    if (!image || cellWidth <= 0 || image->getBpp() != 4)
        return;
    const int cellsPerRow = image->getWidth() / cellWidth;
    if (cellsPerRow <= 0)
        return;

    for (int glyph = m_firstGlyph; glyph < 256; ++glyph) {
        const int index = glyph - m_firstGlyph;
        const int x0 = (index % cellsPerRow) * cellWidth;
        const int y0 = (index / cellsPerRow) * cellSize.height();
        // A glyph taller than its cell, or a sheet with fewer rows than glyphs, must not read
        // past the image.
        const int x1 = std::min(x0 + cellWidth, image->getWidth());
        // A negative height counts as zero rows. For a cell below the image y1 ends up no greater
        // than y0, so nothing is read and the cell width stays.
        const int y1 = std::min(y0 + std::max(m_glyphHeight, 0), image->getHeight());
        int width = cellWidth;
        for (int x = x0; x < x1; ++x) {
            for (int y = y0; y < y1; ++y) {
                // The break leaves only the current column, and the scan goes on to the right, so
                // the last visible column wins. Visible pixels in columns 2 and 7 set the width to
                // 3, then to 8; gaps inside a glyph do not matter.
                if (image->getPixel(x, y)[3] != 0) {
                    width = x - x0 + 1;
                    break;
                }
            }
        }
        m_glyphsSize[glyph] = Size(width, m_glyphHeight);
    }
}

// The pen movement after a glyph, spacing included even at the end of a line. The line widths in
// computeGlyphPositions leave that last spacing out, so the two must be changed together.
int BitmapFont::advanceAfter(int glyph) const
{
    if (glyph == kSpacer && m_spacerNoSpacing)
        return m_glyphsSize[glyph].width();
    return m_glyphsSize[glyph].width() + m_glyphSpacing.width();
}

// Works in two passes: the first measures the lines when alignment or box size needs it, the
// second walks a pen over the bytes. The returned list can be longer than the text, because it
// only grows; entries past the text length are leftovers from other calls.
const std::vector<Point>& BitmapFont::computeGlyphPositions(const std::string& text, int align, Size* textBoxSize)
{
    std::vector<Point>& positions = g_fonts.layoutPositions();
    const int textLength = static_cast<int>(text.length());
    // Empty text still measures one line high. The list is returned untouched, so none of its
    // entries belong to this text.
    if (textLength == 0) {
        if (textBoxSize)
            *textBoxSize = Size(0, m_glyphHeight);
        return positions;
    }
    if (positions.size() < text.length())
        positions.resize(text.length());

    // Line widths are needed only to place lines against the right edge or the centre, or to
    // tell the box size.
    std::vector<int>& lineWidths = sharedLineWidths();
    int textWidth = 0;
    if ((align & (Fw::AlignRight | Fw::AlignHorizontalCenter)) || textBoxSize) {
        lineWidths.assign(1, 0);
        int line = 0;
        for (int i = 0; i < textLength; ++i) {
            // The cast keeps bytes above 127 from becoming negative table indexes where char is
            // signed.
            const int glyph = static_cast<uint8_t>(text[i]);
            if (glyph == kLineFeed) {
                lineWidths.push_back(0);
                ++line;
            } else if (glyph >= 32) {
                lineWidths[line] += m_glyphsSize[glyph].width();
                // No spacing after a line's last glyph.
                const bool lastOfLine = i + 1 == textLength || text[i + 1] == kLineFeed;
                // Two glyphs of width 8 and 6 with spacing 1 give 8 + 1 + 6 = 15, not 16, so
                // right-aligned text ends flush with the box.
                if (!(glyph == kSpacer && m_spacerNoSpacing) && !lastOfLine)
                    lineWidths[line] += m_glyphSpacing.width();
            }
            textWidth = std::max(textWidth, lineWidths[line]);
        }
    }

    // Offsets a line inside the text box, not the screen: with a box 100 wide and a line of 60 it
    // gives 40 for right and 20 for centre. For left alignment it must not read lineWidths, which
    // may still hold another text's lines.
    auto lineStart = [&](int line) {
        if (align & Fw::AlignRight)
            return textWidth - lineWidths[line];
        if (align & Fw::AlignHorizontalCenter)
            return (textWidth - lineWidths[line]) / 2;
        return 0;
    };

    Point pen(0, m_yOffset);
    int line = 0;
    for (int i = 0; i < textLength; ++i) {
        const int glyph = static_cast<uint8_t>(text[i]);
        if (glyph == kLineFeed) {
            pen.y += m_glyphSpacing.height() + m_glyphHeight;
            ++line;
        }
        // A line feed stands at the start of the line it opens.
        if (i == 0 || glyph == kLineFeed)
            pen.x = lineStart(line);
        positions[i] = pen;
        if (glyph >= 32)
            pen.x += advanceAfter(glyph);
    }

    // The height runs from the box top to the bottom of the last line, y-offset included: offset
    // 2, glyph height 16 and line spacing 1 give 2 + 17 + 16 = 35 for two lines.
    if (textBoxSize)
        *textBoxSize = Size(textWidth, pen.y + m_glyphHeight);
    return positions;
}

bool BitmapFont::placeGlyph(Rect& glyphScreen, Rect& glyphTexture, const Rect& screenRect, const Size& textBoxSize, int align)
{
    // The free space is negative when the text is larger than the rectangle. The glyphs then start
    // before its near edge and the cropping below trims them.
    if (align & Fw::AlignBottom) {
        const int dy = screenRect.height() - textBoxSize.height();
        shift(glyphScreen, 0, dy);
    } else if (align & Fw::AlignVerticalCenter) {
        const int dy = (screenRect.height() - textBoxSize.height()) / 2;
        shift(glyphScreen, 0, dy);
    }
    if (align & Fw::AlignRight) {
        const int dx = screenRect.width() - textBoxSize.width();
        shift(glyphScreen, dx, 0);
    } else if (align & Fw::AlignHorizontalCenter) {
        const int dx = (screenRect.width() - textBoxSize.width()) / 2;
        shift(glyphScreen, dx, 0);
    }

    // Cropping at the near edges while the glyph is still relative to the rectangle.
    if (glyphScreen.bottom() < 0 || glyphScreen.right() < 0)
        return false;
    // The texture edge moves first because it needs the old screen edge: a top of -3 moves the
    // texture top down by 3 before the screen top becomes 0.
    if (glyphScreen.top() < 0) {
        glyphTexture.setTop(glyphTexture.top() - glyphScreen.top());
        glyphScreen.setTop(0);
    }
    if (glyphScreen.left() < 0) {
        glyphTexture.setLeft(glyphTexture.left() - glyphScreen.left());
        glyphScreen.setLeft(0);
    }

    shift(glyphScreen, screenRect.left(), screenRect.top());
    // Catches glyphs wholly beyond the far edges, so the two crops below only handle partial
    // overlap.
    if (!screenRect.intersects(glyphScreen))
        return false;
    if (glyphScreen.bottom() > screenRect.bottom()) {
        glyphTexture.setBottom(glyphTexture.bottom() + screenRect.bottom() - glyphScreen.bottom());
        glyphScreen.setBottom(screenRect.bottom());
    }
    // A right edge of 105 against a limit of 100 takes 5 off both rectangles.
    if (glyphScreen.right() > screenRect.right()) {
        glyphTexture.setRight(glyphTexture.right() + screenRect.right() - glyphScreen.right());
        glyphScreen.setRight(screenRect.right());
    }
    return true;
}

void BitmapFont::fillTextCoords(CoordsBuffer& coords, const std::string& text, const Rect& screenRect, int align)
{
    if (!screenRect.isValid() || !m_texture)
        return;

    Size textBoxSize;
    // Held by pointer so that it can switch to the scaled list below. Scaling in place would alter
    // the font manager's shared positions.
    const std::vector<Point>* positions = &computeGlyphPositions(text, align, &textBoxSize);
    const bool scaled = m_scaleX != 1.0f || m_scaleY != 1.0f;
    if (scaled) {
        std::vector<Point>& scaledPositions = sharedScaledPositions();
        if (scaledPositions.size() < text.length())
            scaledPositions.resize(text.length());
        for (size_t i = 0; i < text.length(); ++i)
            scaledPositions[i] = Point(static_cast<int>((*positions)[i].x * m_scaleX), static_cast<int>((*positions)[i].y * m_scaleY));
        positions = &scaledPositions;
        // The box is scaled with the positions, since placeGlyph derives the alignment offset from
        // it. The casts truncate: a width of 15 at scale 0.5 becomes 7.
        textBoxSize = Size(static_cast<int>(textBoxSize.width() * m_scaleX), static_cast<int>(textBoxSize.height() * m_scaleY));
    }

    for (size_t i = 0; i < text.length(); ++i) {
        const int glyph = static_cast<uint8_t>(text[i]);
        // These bytes have positions, and the line feed even has a size, but they must not produce
        // quads.
        if (glyph < 32)
            continue;

        Size size = m_glyphsSize[glyph];
        if (scaled)
            size = Size(static_cast<int>(size.width() * m_scaleX), static_cast<int>(size.height() * m_scaleY));
        Rect glyphScreen((*positions)[i], size);
        Rect glyphTexture = m_glyphsTextureCoords[glyph];

        // Both rectangles change alike, so more or less of the sheet shows without stretching.
        // With extra width (-1, 1) a glyph spanning 10 to 17 spans 9 to 18. The pen advance is
        // unaffected because layout uses m_glyphsSize.
        glyphScreen.setLeft(glyphScreen.left() + m_glyphExtraWidth.x);
        glyphTexture.setLeft(glyphTexture.left() + m_glyphExtraWidth.x);
        glyphScreen.setRight(glyphScreen.right() + m_glyphExtraWidth.y);
        glyphTexture.setRight(glyphTexture.right() + m_glyphExtraWidth.y);

        if (placeGlyph(glyphScreen, glyphTexture, screenRect, textBoxSize, align))
            coords.addRect(glyphScreen, glyphTexture);
    }
}

// Keeps one entry per byte in both lists, so index i refers to text[i]. Bytes below 32 and glyphs
// cropped away leave default rectangles. Scale and extra width are not applied here, unlike in
// fillTextCoords.
void BitmapFont::computeGlyphRects(
    std::vector<Rect>& glyphsCoords, std::vector<Rect>& glyphsTexCoords, const std::string& text, const Rect& screenRect, int align)
{
    glyphsCoords.clear();
    glyphsTexCoords.clear();
    glyphsCoords.resize(text.length());
    glyphsTexCoords.resize(text.length());

    Size textBoxSize;
    const std::vector<Point>& positions = computeGlyphPositions(text, align, &textBoxSize);
    for (size_t i = 0; i < text.length(); ++i) {
        const int glyph = static_cast<uint8_t>(text[i]);
        if (glyph < 32)
            continue;
        Rect glyphScreen(positions[i], m_glyphsSize[glyph]);
        Rect glyphTexture = m_glyphsTextureCoords[glyph];
        if (placeGlyph(glyphScreen, glyphTexture, screenRect, textBoxSize, align)) {
            glyphsCoords[i] = glyphScreen;
            glyphsTexCoords[i] = glyphTexture;
        }
    }
}

void BitmapFont::drawText(const std::string& text, const Rect& screenRect, int align)
{
    CoordsBuffer& coords = sharedCoords();
    // fillTextCoords appends, so quads from the previous text would be drawn again without this.
    coords.clear();
    fillTextCoords(coords, text, screenRect, align);
    g_painter->drawTextureCoords(coords, m_texture);
}

// Measures with the unscaled metrics, so maxWidth is in unscaled pixels. For a part with line
// breaks the width is that of its widest line.
std::string BitmapFont::wrapText(const std::string& text, int maxWidth)
{
    return wrapWords(
        text, maxWidth,
        [this](const std::string& part) {
            Size size;
            computeGlyphPositions(part, Fw::AlignTopLeft, &size);
            return size.width();
        },
        [](const std::string&, size_t) { return size_t(1); });
}

// First cuts the words into pieces that fit, then packs the pieces into lines. characterLength
// must return at least 1, or the cutting loop would not advance.
std::string BitmapFont::wrapWords(const std::string& text, int maxWidth, const std::function<int(const std::string&)>& widthOf,
    const std::function<size_t(const std::string&, size_t)>& characterLength)
{
    std::vector<std::string> pieces;
    for (const std::string& word : stdext::split(text, " ")) {
        if (widthOf(word) <= maxWidth) {
            pieces.push_back(word);
            continue;
        }
        std::string piece;
        for (size_t j = 0; j < word.length();) {
            // The minimum keeps a multi-byte character cut short at the end of the word from
            // running past it.
            const size_t length = std::min(characterLength(word, j), word.length() - j);
            const bool last = j + length == word.length();
            std::string candidate = piece + word.substr(j, length);
            if (!last)
                candidate += '-';
            // An empty piece is never emitted: it would give a line holding a lone hyphen.
            if (!piece.empty() && widthOf(candidate) > maxWidth) {
                pieces.push_back(piece + '-');
                piece.clear();
            }
            piece.append(word, j, length);
            j += length;
        }
        pieces.push_back(piece);
    }

    std::string result;
    std::string line;
    for (const std::string& piece : pieces) {
        // The line already ends in a space, so the separator is part of the measured width. At 10
        // pixels per character and a limit of 50, "aa bb" fits exactly and "cc" starts a new line;
        // the pop then drops the space before the break.
        if (!line.empty() && widthOf(line + piece) > maxWidth) {
            line.pop_back();
            result += line;
            result += '\n';
            line.clear();
        }
        line += piece;
        line += ' ';
    }
    result += line;
    if (!result.empty())
        result.pop_back();
    return result;
}

// Each link uses up its own m_smallerBy, so the walk can pass the requested amount: 3 steps over
// links of 2 follow two links. It ends at the last font when the chain is too short, and returns
// this font for zero or negative steps.
BitmapFontPtr BitmapFont::getSmallerFont(int steps)
{
    BitmapFontPtr font(this);
    while (font->m_smallerFont && steps > 0) {
        // Subtracted before moving on, because the step size belongs to the font being left.
        steps -= font->m_smallerBy;
        font = font->m_smallerFont;
    }
    return font;
}

bool BitmapFont::setSmallerFont(const BitmapFontPtr& font, int smallerBy)
{
    // Starts at the given font itself, so linking a font to itself is refused too. The walk ends
    // because links are set only here, which keeps existing chains free of cycles. A null font
    // skips the loop and removes the link.
    for (BitmapFont* link = font.get(); link; link = link->m_smallerFont.get()) {
        if (link == this)
            return false;
    }
    m_smallerFont = font;
    m_smallerBy = smallerBy;
    return true;
}
