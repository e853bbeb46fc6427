/*
 * Turns an outline font into glyph atlases and lays text out against them. Loading opens a
 * FreeType face over memory the font keeps, wraps it for HarfBuzz and rasterises a first atlas;
 * further sizes need buildGlyphAtlas before their text can be drawn. A layout splits the text into
 * lines, shapes each one, and leaves the shaped glyphs and fractional positions in members and the
 * rounded positions in the font manager's shared list. Drawing, rectangle building and wrapping
 * each run a new layout, which replaces the previous results. Glyph index, not character, links
 * shaped glyphs to atlas entries.
 */
#include "framework/graphics/TtfFont.h"

#include "framework/stdext/format.h"
#include "framework/stdext/math_util.h"
#include "framework/const.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace {

// Limits both sides of an atlas; a size whose glyphs need more gets no atlas at all.
constexpr int kMaxAtlasSide = 8192;
// Glyphs of the atlas stand at least this far apart, so a texture rectangle widened by one texel
// on each side never samples a neighbour.
constexpr int kGlyphGap = 2;

int roundToInt(float value) { return static_cast<int>(stdext::round(value)); }

// The size tags of "glyph-spacing" are read like the leading number of a text: blanks, an
// optional sign and digits; what follows the digits is ignored.
int parseSizeTag(const std::string& tag)
{
    // For example, " -12px" gives -12: the blank is skipped, the sign noted, and reading stops at
    // the p.
    size_t i = 0;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
        ++i;
    bool negative = false;
    if (i < tag.size() && (tag[i] == '+' || tag[i] == '-'))
        negative = tag[i++] == '-';
    const size_t digits = i;
    long long value = 0;
    for (; i < tag.size() && std::isdigit(static_cast<unsigned char>(tag[i])); ++i) {
        value = value * 10 + (tag[i] - '0');
        // Checked after each digit, so value cannot overflow however long the tag is. The limit is
        // one above the int maximum because -2147483648 is valid; the positive 2147483648 passes
        // here and is refused after the sign is applied.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            stdext::throw_exception(stdext::format("glyph-spacing size '%s' is out of range", tag));
    }
    // No digit was read, as for an empty tag or a lone sign.
    if (i == digits)
        stdext::throw_exception(stdext::format("glyph-spacing size '%s' is not a number", tag));
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        stdext::throw_exception(stdext::format("glyph-spacing size '%s' is out of range", tag));
    return static_cast<int>(value);
}

// The number of bytes of the UTF-8 character that starts at the offset; a stray or cut-off byte
// counts as one character of its own.
size_t utf8Length(const std::string& text, size_t offset)
{
    // The lead byte gives the expected length: 0xC0 to 0xDF two, 0xE0 to 0xEF three, 0xF0 to 0xF7
    // four, anything else one.
    const auto lead = static_cast<unsigned char>(text[offset]);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        length = 4;
    else if (lead >= 0xE0)
        length = lead < 0xF0 ? 3 : 1;
    else if (lead >= 0xC0)
        length = 2;
    // Stops at the first byte that is not a continuation byte: E2 82 41 gives 2, so the 41 starts
    // the next character. The result is at least 1, so a caller stepping by it moves forward.
    for (size_t i = 1; i < length; ++i) {
        if (offset + i >= text.size() || (static_cast<unsigned char>(text[offset + i]) & 0xC0) != 0x80)
            return i;
    }
    return length;
}

// Copies one rendered bitmap into the coverage image; 1-bit bitmaps (embedded strikes) become
// full coverage.
void copyBitmap(const FT_Bitmap& bitmap, std::vector<uint8_t>& coverage, int atlasWidth, int x, int y)
{
    // A glyph without pixels may come with rows but no buffer: there is nothing to copy.
    if (!bitmap.buffer)
        return;
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    // The pitch is the distance in bytes between rows and may exceed the width, so source rows are
    // stepped by it and not by width.
    const int pitch = std::abs(bitmap.pitch);
    for (int r = 0; r < rows; ++r) {
        // A negative pitch stores the rows bottom up.
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.pitch >= 0 ? r : rows - 1 - r) * pitch;
        uint8_t* out = coverage.data() + static_cast<size_t>(y + r) * atlasWidth + x;
        // Mono rows pack eight pixels to a byte, highest bit first: column 10 is byte 1 with mask
        // 0x20. Other bitmaps are copied as one byte per pixel, so the caller lets only grey and
        // mono ones with pixels through, and it also checks that the rectangle lies inside the
        // atlas.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int c = 0; c < width; ++c)
                out[c] = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
        } else {
            std::memcpy(out, row, static_cast<size_t>(width));
        }
    }
}

} // namespace

TtfFont::TtfFont(const std::string& name)
    : m_name(name)
{
}

TtfFont::~TtfFont() { unload(); }

void TtfFont::unload()
{
    // The order matters: the HarfBuzz fonts use the HarfBuzz face, and that face reads from m_face
    // without owning it, so FreeType's face goes last. The atlases stay in their map, but
    // shapeLine returns no glyphs without a face, so they are no longer drawn from.
    for (auto& [size, font] : m_hbFonts)
        hb_font_destroy(font);
    m_hbFonts.clear();
    if (m_hbFace) {
        hb_face_destroy(m_hbFace);
        m_hbFace = nullptr;
    }
    if (m_face) {
        FT_Done_Face(m_face);
        m_face = nullptr;
    }
}

void TtfFont::load(const std::string& file, FT_LibraryRec_* library, const KSMLNodePtr& fontNode)
{
    const std::string data = g_resources.readDecodedFileContents(file);
    // FreeType reads the face from this memory for the font's whole life.
    m_fontData.assign(data.begin(), data.end());
    // The extra zero byte is not part of the font: the size given to FreeType is that of data.
    // m_fontData must not be changed or resized while m_face is open, since the face points into
    // it.
    m_fontData.push_back(0);

    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, m_fontData.data(), static_cast<FT_Long>(data.size()), 0, &face);
    // Both error returns leave m_face null and skip the atlas and the spacing; the methods that
    // need a face test for that.
    if (error == FT_Err_Unknown_File_Format) {
        g_logger.error("Unable to load font from file: " + file + " wrong format");
        return;
    }
    if (error) {
        g_logger.error("Unable to load font " + m_name);
        return;
    }
    m_face = face;

    // The null destroy callback means HarfBuzz does not release m_face; unload does. If no
    // HarfBuzz face comes back, getHbFont returns null and shapeLine takes its simpler path.
    m_hbFace = hb_ft_face_create(m_face, nullptr);
    if (!m_hbFace || hb_face_get_glyph_count(m_hbFace) == 0)
        g_logger.warning("HarfBuzz face is empty for font " + m_name + ", kerning may be limited");

    buildGlyphAtlas(12);
    readGlyphSpacing(fontNode);
}

uint32_t TtfFont::decodeCharacter(const std::string& text, size_t offset)
{
    if (offset >= text.size())
        return 0;
    // A byte from 192 up is joined with the one after it: C3 A9 gives (3 << 6) | 41 = 233. A lead
    // byte at the very end of the text is returned as it is. Spacing entries are stored and looked
    // up through this same function, so a change here has to serve both sides to keep the keys
    // matching.
    const auto first = static_cast<unsigned char>(text[offset]);
    if (first >= 192 && offset + 1 < text.size())
        return ((first & 31u) << 6) | (static_cast<unsigned char>(text[offset + 1]) & 63u);
    return first;
}

void TtfFont::readGlyphSpacing(const KSMLNodePtr& fontNode)
{
    // The nesting is glyph-spacing, then a node per size, then a node per character whose value is
    // the extra advance in pixels. Several glyph-spacing nodes add to the same table.
    for (const KSMLNodePtr& spacing : fontNode->children()) {
        if (spacing->tag() != "glyph-spacing")
            continue;
        for (const KSMLNodePtr& sizeNode : spacing->children()) {
            const int size = parseSizeTag(sizeNode->tag());
            for (const KSMLNodePtr& glyphNode : sizeNode->children()) {
                const uint32_t codepoint = decodeCharacter(glyphNode->tag(), 0);
                // Control characters take no spacing; this also drops an empty tag, which decodes
                // to 0.
                if (codepoint < 32)
                    continue;
                // The first entry for a character at a size holds.
                m_glyphSpacing[size].emplace(codepoint, glyphNode->value<float>());
            }
        }
    }
}

void TtfFont::buildGlyphAtlas(int size)
{
    // An existing atlas is kept, so asking for the same size again costs only a lookup.
    if (m_atlases.count(size) || !m_face)
        return;

    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is one pixel, so size is the em
    // height in pixels. The zero width means the same as the height.
    FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(size) * 64, 72, 72);
    const int glyphCount = static_cast<int>(m_face->num_glyphs);
    const char* styleName = m_face->style_name ? m_face->style_name : "";

    // Measuring pass: the widest and tallest glyph and the width of all glyphs in one row.
    long long widest = 0, tallest = 0, totalWidth = 0;
    for (int index = 0; index < glyphCount; ++index) {
        if (FT_Load_Glyph(m_face, static_cast<FT_UInt>(index), FT_LOAD_TARGET_LIGHT)) {
            std::cout << "failed to load glyph " << index << " in font " << styleName << std::endl;
            continue;
        }
        // Metrics are in 1/64 pixel and the division truncates, so the maxima add one: a width of
        // 450 gives w = 7 and counts as 8 for widest. Both passes load with the same light hinting
        // target, so that the measured metrics belong to the glyphs rendered later.
        const long long w = m_face->glyph->metrics.width / 64;
        const long long h = m_face->glyph->metrics.height / 64;
        widest = std::max(widest, w + 1);
        tallest = std::max(tallest, h + 1);
        totalWidth += w + kGlyphGap;
    }
    // Without a valid size nothing is stored, getGlyphAtlas stays null for this size and drawText
    // adds no vertices.
    const Size atlasSize = atlasSizeFor(totalWidth, widest, tallest);
    if (!atlasSize.isValid())
        return;
    const int atlasWidth = atlasSize.width();
    const int atlasHeight = atlasSize.height();

    GlyphAtlas atlas;
    atlas.size = size;
    atlas.width = atlasWidth;
    atlas.height = atlasHeight;
    // The width is a power of two, so its trailing zero bits are its logarithm: 512 gives 9.
    atlas.widthLog2 = std::countr_zero(static_cast<unsigned>(atlasWidth));
    atlas.glyphCount = glyphCount;
    atlas.coverage.assign(static_cast<size_t>(atlasWidth) * atlasHeight, 0);
    // One default entry per glyph index. A glyph that fails to load or is left out keeps its
    // zero-sized entry, so the table can still be indexed directly.
    atlas.glyphs.resize(static_cast<size_t>(std::max(glyphCount, 0)));

    // Placing pass. The rows are as tall as the measured glyphs, but a rendered bitmap can be a
    // pixel or two larger than its metrics: a glyph that would cross the atlas's edge is left
    // out rather than written past the image.
    int x = kGlyphGap, y = 0;
    int dropped = 0;
    for (int index = 0; index < glyphCount; ++index) {
        if (FT_Load_Glyph(m_face, static_cast<FT_UInt>(index), FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER)) {
            g_logger.info(stdext::format("failed to load glyph %d in font %s", index, styleName));
            continue;
        }
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int width = static_cast<int>(bitmap.width);
        const int rows = static_cast<int>(bitmap.rows);
        // Starts a new row when the glyph would cross the right edge. Rows begin at kGlyphGap
        // rather than 0, which leaves room for the extra texel drawText takes on the left.
        if (x > atlasWidth - width) {
            x = kGlyphGap;
            y += static_cast<int>(tallest) + kGlyphGap;
        }
        // Pixel modes other than grey and mono have a layout copyBitmap does not read, so they
        // count as dropped unless the bitmap has no pixels.
        const bool readable = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO || width == 0 || rows == 0;
        if (!readable || x + width > atlasWidth || y + rows > atlasHeight) {
            ++dropped;
            continue;
        }
        copyBitmap(bitmap, atlas.coverage, atlasWidth, x, y);

        GlyphInfo& info = atlas.glyphs[static_cast<size_t>(index)];
        info.glyphIndex = index;
        info.left = x;
        info.top = y;
        // Right and bottom are inclusive: x = 2 with width 8 ends at 9, and the next glyph starts
        // at 12. A glyph without width ends at x - 1, which makes its rectangle empty.
        info.right = x + width - 1;
        info.bottom = y + rows - 1;
        info.bitmapWidth = width;
        info.bitmapHeight = rows;
        info.offsetX = static_cast<float>(-slot->bitmap_left);
        // bitmap_top is the height of the top row above the baseline, so 9 rows with a top of 7
        // leave 2 below it.
        info.offsetY = static_cast<float>(rows - slot->bitmap_top);
        info.advance = static_cast<float>(slot->advance.x) / 64.0f;
        x += width + kGlyphGap;
    }
    if (dropped > 0)
        g_logger.warning(
            stdext::format("%d glyphs of font '%s' do not fit its %dx%d atlas of size %d", dropped, m_name, atlasWidth, atlasHeight, size));

    // White everywhere, the coverage as alpha: the painter's colour tints the text.
    ImagePtr image(new Image(Size(atlasWidth, atlasHeight), 4));
    // Pixels and coverage run in the same row order and have the same count, so one pointer moving
    // four bytes per coverage value stays in step.
    uint8_t* pixel = image->getPixels().data();
    for (uint8_t coverage : atlas.coverage) {
        pixel[0] = pixel[1] = pixel[2] = 255;
        pixel[3] = coverage;
        pixel += 4;
    }
    atlas.texture = TexturePtr(new Texture(image));
    atlas.texture->setSmooth(true);

    // Map entries do not move when others are added, so pointers from getGlyphAtlas remain valid
    // as more sizes are built.
    m_atlases.emplace(size, std::move(atlas));
}

Size TtfFont::atlasSizeFor(long long totalWidth, long long widest, long long tallest)
{
    if (widest > kMaxAtlasSide)
        return Size();
    // The narrowest power-of-two width that is at least the power of two above the height the
    // glyphs are estimated to need at that width.
    const long long cellWidth = widest + 2;
    const long long cellHeight = tallest + 2;
    // Tries widths from 2 upwards and takes the first that is at least as large as its height.
    // With totalWidth 1000, widest 10 and tallest 12, the cells are 12 x 14. Width 64 gives 16 + 4
    // rows and an estimate of 281, so height 512, which is too tall. Width 128 gives 8 + 1 rows
    // and an estimate of 127, so the result is 128 x 128.
    for (long long c = 2; c <= kMaxAtlasSide; c *= 2) {
        const long long rows = totalWidth / c + 1;
        // The second term adds rows for the space lost at row ends, up to about one cell width in
        // each row.
        const long long estimate = (rows + (rows * cellWidth + c + 1) / c) * cellHeight + 1;
        // The height must be a power of two strictly above the estimate, so 8191 is the largest
        // estimate that still fits into 8192.
        if (estimate > kMaxAtlasSide - 1)
            continue;
        long long height = 1;
        while (height <= estimate)
            height *= 2;
        if (c >= height)
            return Size(static_cast<int>(c), static_cast<int>(height));
    }
    return Size();
}

const GlyphAtlas* TtfFont::getGlyphAtlas(int size) const
{
    auto it = m_atlases.find(size);
    return it != m_atlases.end() ? &it->second : nullptr;
}

int TtfFont::getGlyphCount() const { return m_face ? static_cast<int>(m_face->num_glyphs) : 0; }

uint32_t TtfFont::getGlyphIndex(uint32_t codepoint) const { return m_face ? FT_Get_Char_Index(m_face, codepoint) : 0; }

float TtfFont::getGlyphSpacing(int size, uint32_t codepoint) const
{
    auto sizeIt = m_glyphSpacing.find(size);
    if (sizeIt == m_glyphSpacing.end())
        return 0;
    auto it = sizeIt->second.find(codepoint);
    return it != sizeIt->second.end() ? it->second : 0;
}

hb_font_t* TtfFont::getHbFont(int size)
{
    // One HarfBuzz font is kept per size and belongs to m_hbFonts until unload; callers must not
    // destroy it.
    auto it = m_hbFonts.find(size);
    if (it != m_hbFonts.end())
        return it->second;
    if (!m_hbFace)
        return nullptr;
    hb_font_t* font = hb_font_create(m_hbFace);
    // The scale makes HarfBuzz report positions in 1/64 pixel, which is why shapeLine divides them
    // by 64.
    hb_font_set_scale(font, size * 64, size * 64);
    hb_font_set_ppem(font, static_cast<unsigned>(size), static_cast<unsigned>(size));
    hb_ft_font_set_funcs(font);
    m_hbFonts.emplace(size, font);
    return font;
}

std::vector<ShapedGlyph> TtfFont::shapeLine(const std::string& line, int size)
{
    std::vector<ShapedGlyph> glyphs;
    // An empty line gives an empty list, which the layout still keeps as a line of its own.
    if (line.empty() || !m_face)
        return glyphs;

    if (hb_font_t* font = getHbFont(size)) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, line.data(), static_cast<int>(line.size()), 0, static_cast<int>(line.size()));
        // Direction, script and language have to be set before shaping; they are derived here from
        // the text itself.
        hb_buffer_guess_segment_properties(buffer);
        const hb_feature_t features[] = {
            { HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
            { HB_TAG('l', 'i', 'g', 'a'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
            { HB_TAG('c', 'l', 'i', 'g'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
        };
        hb_shape(font, buffer, features, 3);

        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph glyph;
            glyph.cluster = static_cast<int>(infos[i].cluster);
            // After hb_shape this field holds the glyph index and no longer the character. The
            // count can differ from the number of characters, since a ligature merges several into
            // one glyph.
            glyph.glyphIndex = infos[i].codepoint;
            glyph.xOffset = positions[i].x_offset / 64.0f;
            glyph.yOffset = positions[i].y_offset / 64.0f;
            glyph.xAdvance = positions[i].x_advance / 64.0f;
            glyphs.push_back(glyph);
        }
        // The infos and positions belong to the buffer, so it is destroyed only after they have
        // been copied.
        hb_buffer_destroy(buffer);
        return glyphs;
    }

    // Without HarfBuzz: one glyph per character and the atlas's advances in whole pixels.
    const GlyphAtlas* atlas = getGlyphAtlas(size);
    for (size_t i = 0; i < line.size();) {
        const auto first = static_cast<unsigned char>(line[i]);
        // Must match what decodeCharacter consumes: two bytes exactly when it joins two, otherwise
        // one.
        const size_t length = first >= 192 && i + 1 < line.size() ? 2 : 1;
        const uint32_t codepoint = decodeCharacter(line, i);
        const size_t start = i;
        i += length;
        // Control characters give no glyph, except the line feed, which computeGlyphPositions has
        // already split away but a direct caller may pass.
        if (codepoint < 32 && codepoint != 10)
            continue;
        ShapedGlyph glyph;
        glyph.cluster = static_cast<int>(start);
        glyph.glyphIndex = FT_Get_Char_Index(m_face, codepoint);
        // Without an atlas for the size the advance stays 0. With one, the fraction is cut off:
        // 7.6 becomes 7.
        if (atlas && glyph.glyphIndex < atlas->glyphs.size())
            glyph.xAdvance = std::trunc(atlas->glyphs[glyph.glyphIndex].advance);
        glyphs.push_back(glyph);
    }
    return glyphs;
}

const std::vector<Point>& TtfFont::computeGlyphPositions(const std::string& text, int size, int align, Size* textBoxSize)
{
    // This is a reference to the list shared by all fonts, so the returned positions last only
    // until the next layout, whichever font runs it.
    std::vector<Point>& positions = g_fonts.layoutPositions();
    if (text.empty()) {
        if (textBoxSize)
            *textBoxSize = Size(0, size);
        m_shapedLines.clear();
        // The list is every font's: what the last layout of another font left is no glyph here.
        positions.clear();
        m_glyphPositions.clear();
        return positions;
    }

    m_shapedLines.clear();
    std::vector<float> lineWidths;
    float widest = 0;
    size_t glyphCount = 0;
    // Splits at line feeds and keeps empty pieces: "a\n" gives two lines, the second empty. The
    // positioning loop below relies on one entry per line of the text.
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        m_shapedLines.push_back(shapeLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start), size));
        // The line widths leave the glyph spacing out.
        float width = 0;
        for (const ShapedGlyph& glyph : m_shapedLines.back())
            width += glyph.xAdvance;
        lineWidths.push_back(width);
        widest = std::max(widest, width);
        glyphCount += m_shapedLines.back().size();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The fraction is cut off, so a widest line of 57.8 gives a box 57 wide; alignment below uses
    // this whole number.
    const int textWidth = static_cast<int>(widest);

    // Every shaped glyph gets a slot, and those beyond the atlas's table keep the zero position.
    positions.assign(glyphCount, Point());
    m_glyphPositions.assign(glyphCount, PointF());

    const GlyphAtlas* atlas = getGlyphAtlas(size);
    const auto spacingIt = m_glyphSpacing.find(size);
    const std::map<uint32_t, float>* spacing = spacingIt != m_glyphSpacing.end() ? &spacingIt->second : nullptr;
    const float lineHeight = static_cast<float>(size + 2);

    // The lines are shaped from copies; the spacing lookup needs each line's own bytes again.
    size_t lineStart = 0;
    float penY = 0;
    // Counts glyphs over all lines and advances even for skipped ones, so that its numbering
    // agrees with the index forEachAtlasGlyph hands out.
    size_t k = 0;
    for (size_t line = 0; line < m_shapedLines.size(); ++line) {
        float penX = 0;
        // Lines are aligned against the widest one, not against the screen: a 60 wide line in a
        // 100 wide text starts at 40 when right-aligned and at 20 when centred.
        if (align & Fw::AlignRight)
            penX = textWidth - lineWidths[line];
        else if (align & Fw::AlignHorizontalCenter)
            penX = (textWidth - lineWidths[line]) / 2.0f;

        for (const ShapedGlyph& glyph : m_shapedLines[line]) {
            const size_t index = k++;
            if (!atlas || glyph.glyphIndex >= atlas->glyphs.size())
                continue;
            const GlyphInfo& info = atlas->glyphs[glyph.glyphIndex];
            const float x = penX + glyph.xOffset - info.offsetX;
            // The bitmap height cancels out, leaving penY + yOffset + size - 1 - bitmap_top. At
            // size 12 a glyph whose top is 9 above the baseline starts at row 2 of its line.
            const float y = penY + glyph.yOffset + info.offsetY - 1 + static_cast<float>(size - info.bitmapHeight);
            m_glyphPositions[index] = PointF(x, y);
            positions[index] = Point(roundToInt(x), roundToInt(y));
            penX += glyph.xAdvance;
            if (spacing) {
                // The cluster counts from the start of the line, so lineStart turns it into an
                // offset in the whole text. The extra goes onto the pen after this glyph and so
                // moves only the ones that follow. A ligature is looked up once, by its first
                // character.
                auto extra = spacing->find(decodeCharacter(text, lineStart + static_cast<size_t>(glyph.cluster)));
                if (extra != spacing->end())
                    penX += extra->second;
            }
        }

        const size_t lineEnd = text.find('\n', lineStart);
        lineStart = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        // No line height follows the last line, so three lines at size 12 end with penY = 28.
        if (line + 1 < m_shapedLines.size())
            penY += lineHeight;
    }

    if (textBoxSize) {
        float descent = 0;
        if (atlas) {
            // The part of "y" below the baseline stands in for the font's descent. Two lines at
            // size 12 with a descent of 3 give a box 12 + 14 + 3 = 29 high.
            const uint32_t y = getGlyphIndex('y');
            if (y < atlas->glyphs.size())
                descent = atlas->glyphs[y].offsetY;
        }
        *textBoxSize = Size(textWidth, static_cast<int>(static_cast<float>(size) + penY + descent));
    }
    return positions;
}

void TtfFont::drawText(CoordsBuffer& coords, const std::string& text, const Rect& screenRect, int size, int align)
{
    if (!screenRect.isValid())
        return;

    Size textBoxSize;
    // Runs even if the same text was just laid out, because the visitor below reads m_shapedLines
    // and m_glyphPositions, which must belong to this text and size.
    computeGlyphPositions(text, size, align, &textBoxSize);
    const GlyphAtlas* atlas = getGlyphAtlas(size);
    if (!atlas)
        return;

    // Moves the whole box inside the rectangle, while the layout has already aligned the lines
    // within the box. In a rectangle 40 high, a box of 14 moves down 26 for bottom and 13 for
    // centre; a box larger than the rectangle gives a negative shift.
    float dx = 0, dy = 0;
    if (align & Fw::AlignBottom)
        dy = static_cast<float>(screenRect.height() - textBoxSize.height());
    else if (align & Fw::AlignVerticalCenter)
        dy = (screenRect.height() - textBoxSize.height()) / 2.0f;
    if (align & Fw::AlignRight)
        dx = static_cast<float>(screenRect.width() - textBoxSize.width());
    else if (align & Fw::AlignHorizontalCenter)
        dx = (screenRect.width() - textBoxSize.width()) / 2.0f;
    const float originX = screenRect.left() + dx;
    const float originY = screenRect.top() + dy;

    forEachAtlasGlyph(*atlas, [&](size_t index, const GlyphInfo& info) {
        const float x = originX + m_glyphPositions[index].x;
        // Only y is rounded to a whole pixel; x keeps its fraction, so spacing along the line
        // stays as shaped.
        const float y = static_cast<float>(roundToInt(originY + m_glyphPositions[index].y));
        // Glyphs crossing the rectangle's edges are drawn whole.
        if (screenRect.left() > x + info.bitmapWidth || screenRect.top() > y + info.bitmapHeight || x > screenRect.right() + 1
            || y > screenRect.bottom() + 1)
            return;

        // One texel more on each side keeps the edges of smooth glyphs whole; the atlas's gaps
        // keep the wider rectangle clear of the neighbours.
        const float left = x - 1;
        // For x = 10 and width 8 the quad runs from 9 to 19. These 10 pixels match the 10 texels
        // from info.left - 1 to info.right + 1, so the glyph is not stretched.
        const float right = x - 1 + info.bitmapWidth + 2;
        const float top = y;
        const float bottom = y + info.bitmapHeight;
        coords.addVertex(left, top);
        coords.addVertex(right, top);
        coords.addVertex(left, bottom);
        coords.addVertex(left, bottom);
        coords.addVertex(right, top);
        coords.addVertex(right, bottom);
        coords.addTextureRect(Rect(Point(info.left - 1, info.top), Point(info.right + 1, info.bottom)));
    });
}

void TtfFont::forEachAtlasGlyph(const GlyphAtlas& atlas, const std::function<void(size_t, const GlyphInfo&)>& visit) const
{
    // The index also counts glyphs the atlas table does not cover, so it can be used directly on
    // the position lists. Glyphs left out of the atlas image are still visited, with their
    // zero-sized entry.
    size_t index = 0;
    for (const std::vector<ShapedGlyph>& line : m_shapedLines) {
        for (const ShapedGlyph& glyph : line) {
            if (glyph.glyphIndex < atlas.glyphs.size())
                visit(index, atlas.glyphs[glyph.glyphIndex]);
            ++index;
        }
    }
}

void TtfFont::computeGlyphRects(std::vector<Rect>& glyphsCoords, std::vector<Rect>& glyphsTexCoords, const std::string& text,
    const Rect& screenRect, int size, int align)
{
    Size textBoxSize;
    // Refers to the shared list, so no other layout may run before the visitor below has finished
    // reading it.
    const std::vector<Point>& positions = computeGlyphPositions(text, size, align, &textBoxSize);
    size_t glyphCount = 0;
    for (const std::vector<ShapedGlyph>& line : m_shapedLines)
        glyphCount += line.size();

    // Clearing first makes resize fill both lists with default rectangles instead of keeping those
    // of an earlier call.
    glyphsCoords.clear();
    glyphsTexCoords.clear();
    glyphsCoords.resize(glyphCount);
    glyphsTexCoords.resize(glyphCount);

    const GlyphAtlas* atlas = getGlyphAtlas(size);
    if (!atlas)
        return;

    // Entries follow the glyphs found in the atlas, one each; the rest stay empty.
    size_t entry = 0;
    forEachAtlasGlyph(*atlas, [&](size_t index, const GlyphInfo& info) {
        Rect glyphScreen(positions[index], Size(info.bitmapWidth, info.bitmapHeight));
        Rect glyphTexture(Point(info.left, info.top), Point(info.right, info.bottom));
        // A glyph that placeGlyph rejects leaves its entry empty, but entry still advances, so
        // both lists stay in step with the visited glyphs.
        if (BitmapFont::placeGlyph(glyphScreen, glyphTexture, screenRect, textBoxSize, align)) {
            glyphsCoords[entry] = glyphScreen;
            glyphsTexCoords[entry] = glyphTexture;
        }
        ++entry;
    });
}

std::string TtfFont::wrapText(const std::string& text, int maxWidth, int size)
{
    return BitmapFont::wrapWords(
        text, maxWidth,
        [this, size](const std::string& part) {
            // Each measurement is a full layout, so wrapping replaces the shaped lines and
            // positions of any earlier text; lay the wrapped text out again before using them.
            Size textBoxSize;
            computeGlyphPositions(part, size, Fw::AlignTopLeft, &textBoxSize);
            return textBoxSize.width();
        },
        utf8Length);
}
