#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/ksml/declarations.h"
#include "framework/graphics/declarations.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TtfFont;
using TtfFontPtr = stdext::shared_object_ptr<TtfFont>;

// FreeType and HarfBuzz stay behind these handles; only TtfFont.cpp and FontManager.cpp see them.
struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_face_t;
struct hb_font_t;

// Where one glyph sits in an atlas and how it stands on the baseline. The offsets are as the
// layout uses them: the horizontal one is minus the bitmap's left bearing, the vertical one the
// part of the bitmap below the baseline.
struct GlyphInfo {
    int glyphIndex = 0;
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    float offsetX = 0;
    float offsetY = 0;
    float advance = 0;
};

// Every glyph of the face rasterised at one pixel size into one texture, the glyphs at least two
// pixels apart. The table is indexed by glyph index, not by character.
struct GlyphAtlas {
    int size = 0;
    int width = 0;
    int height = 0;
    int widthLog2 = 0;
    int glyphCount = 0;
    TexturePtr texture;
    // The 8-bit coverage the texture's alpha was made from, width x height bytes, top row first.
    std::vector<uint8_t> coverage;
    std::vector<GlyphInfo> glyphs;
};

// One glyph of a shaped line; the cluster is the byte index, within the line, of the first byte
// of the character it came from.
struct ShapedGlyph {
    int cluster = 0;
    uint32_t glyphIndex = 0;
    float xOffset = 0;
    float yOffset = 0;
    float xAdvance = 0;
};

// A font drawn from an outline font file at any pixel size. Text is UTF-8; each line is shaped
// with HarfBuzz (kerning, ligatures) and drawn from the glyph atlas of its size, which the caller
// builds once when it selects the size. Layout results live in lists reused between calls: the
// integer positions are the font manager's one list, which the bitmap fonts fill as well, so a
// caller that needs them past the next layout of any font copies them. Main thread only.
class TtfFont : public stdext::shared_object {
public:
    explicit TtfFont(const std::string& name);
    ~TtfFont() override;
    TtfFont(const TtfFont&) = delete;
    TtfFont& operator=(const TtfFont&) = delete;

    // Reads the font file through the resource manager (raises when it cannot be read), opens the
    // face, builds the atlas of size 12 and reads "glyph-spacing" from the node (raises
    // stdext::exception on a size that is not a number). A file FreeType cannot open is logged
    // and leaves a font without a face, which draws nothing.
    void load(const std::string& file, FT_LibraryRec_* library, const KSMLNodePtr& fontNode);
    // Gives the FreeType and HarfBuzz objects back before the library closes; the font then
    // behaves as one that never opened a face.
    void unload();

    void buildGlyphAtlas(int size);
    // Null when that size has no atlas.
    const GlyphAtlas* getGlyphAtlas(int size) const;

    // One integer position per shaped glyph of the text, counted over all lines.
    const std::vector<Point>& computeGlyphPositions(const std::string& text, int size, int align = 5, Size* textBoxSize = nullptr);
    // Two triangles per visible glyph into the vertex array and its atlas rectangle into the
    // texture-coordinate array; the caller draws them with the atlas texture of that size.
    void drawText(CoordsBuffer& coords, const std::string& text, const Rect& screenRect, int size, int align);
    void computeGlyphRects(std::vector<Rect>& glyphsCoords, std::vector<Rect>& glyphsTexCoords, const std::string& text,
        const Rect& screenRect, int size, int align);
    std::string wrapText(const std::string& text, int maxWidth, int size);

    hb_font_t* getHbFont(int size);
    std::vector<ShapedGlyph> shapeLine(const std::string& line, int size);

    const std::string& getName() const { return m_name; }
    bool hasFace() const { return m_face != nullptr; }
    int getGlyphCount() const;
    // FreeType's glyph index of a character; 0 without a face or for a missing character.
    uint32_t getGlyphIndex(uint32_t codepoint) const;
    // The extra advance after a character at a size, 0 when none is set.
    float getGlyphSpacing(int size, uint32_t codepoint) const;
    const std::vector<std::vector<ShapedGlyph>>& getShapedLines() const { return m_shapedLines; }
    const std::vector<PointF>& getGlyphPositionsF() const { return m_glyphPositions; }

    // The atlas for glyphs that are at most `widest` x `tallest` pixels (plus one) and `totalWidth`
    // wide in one row with their gaps: powers of two of at most 8192, the height strictly above
    // the estimate. Invalid when no width qualifies or a glyph is wider than 8192.
    static Size atlasSizeFor(long long totalWidth, long long widest, long long tallest);

    // The character whose bytes start the text at the offset, read as the description's spacing
    // tags are: one byte, or a two-byte UTF-8 sequence.
    static uint32_t decodeCharacter(const std::string& text, size_t offset);

private:
    void readGlyphSpacing(const KSMLNodePtr& fontNode);
    // The shaped glyphs of the last layout that the atlas holds, with their index among all.
    void forEachAtlasGlyph(const GlyphAtlas& atlas, const std::function<void(size_t, const GlyphInfo&)>& visit) const;

    std::string m_name;
    FT_FaceRec_* m_face = nullptr;
    hb_face_t* m_hbFace = nullptr;
    std::map<int, hb_font_t*> m_hbFonts;
    std::map<int, GlyphAtlas> m_atlases;
    std::map<int, std::map<uint32_t, float>> m_glyphSpacing;
    std::vector<uint8_t> m_fontData;
    std::vector<std::vector<ShapedGlyph>> m_shapedLines;
    std::vector<PointF> m_glyphPositions;
};
