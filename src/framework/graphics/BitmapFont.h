#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/ksml/declarations.h"
#include "framework/graphics/declarations.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class BitmapFont;
using BitmapFontPtr = stdext::shared_object_ptr<BitmapFont>;

// A font drawn from one glyph sheet: the glyphs of the byte codes from the first glyph to 255 in a
// grid of equal cells. Text is bytes, one glyph per byte; byte 10 ends a line and the other bytes
// below 32 take a position but neither advance the pen nor draw.
//
// Layout, quads and wrapping reuse lists shared by every bitmap font, and the layout positions are
// the one list of the font manager that the TrueType fonts fill as well: a caller that needs the
// positions past the next layout call of any font copies them. Main thread only.
class BitmapFont : public stdext::shared_object {
public:
    explicit BitmapFont(const std::string& name);
    ~BitmapFont() override;

    // Reads a "Font" node of a font description: the glyph sheet, its texture and the metrics.
    // Raises KSMLException on a missing required key or a value that does not convert or is out
    // of range.
    void load(const KSMLNodePtr& fontNode);
    // The part of load that needs no graphics context: every key but the textures, the glyph
    // widths measured from the "texture" image, and the glyph rectangles on a sheet of the given
    // size. The font then measures and wraps text but has nothing to draw with.
    void loadGlyphMetrics(const KSMLNodePtr& fontNode, const Size& sheetSize);

    // Each code's width from the sheet's alpha channel: the distance from its cell's left edge to
    // the rightmost column with a visible pixel in the glyph's rows. An empty cell, and every
    // code when the image is missing or narrower than a cell, keeps the cell width.
    void computeGlyphWidths(const ImagePtr& image, const Size& cellSize);

    // One position per byte of the text, relative to the text box's top-left corner.
    const std::vector<Point>& computeGlyphPositions(const std::string& text, int align = 5, Size* textBoxSize = nullptr);
    void fillTextCoords(CoordsBuffer& coords, const std::string& text, const Rect& screenRect, int align);
    void computeGlyphRects(
        std::vector<Rect>& glyphsCoords, std::vector<Rect>& glyphsTexCoords, const std::string& text, const Rect& screenRect, int align);
    void drawText(const std::string& text, const Rect& screenRect, int align = 10);
    std::string wrapText(const std::string& text, int maxWidth);

    // Places a glyph laid out at its text-box position inside the screen rectangle: moves it by
    // the alignment's share of the free space, crops it to the rectangle (the texture rectangle
    // by the same amounts) and makes it absolute. False when nothing of it is left to draw.
    static bool placeGlyph(Rect& glyphScreen, Rect& glyphTexture, const Rect& screenRect, const Size& textBoxSize, int align);

    // The wrapping both font kinds share: words at single spaces (line breaks stay inside them),
    // a word wider than the line cut into pieces at character boundaries, each piece but the last
    // ending in a hyphen that still fits, and lines filled word by word.
    static std::string wrapWords(const std::string& text, int maxWidth, const std::function<int(const std::string&)>& widthOf,
        const std::function<size_t(const std::string&, size_t)>& characterLength);

    BitmapFontPtr getSmallerFont(int steps);
    // Refused (false, nothing changed) when the chain from the smaller font leads back here: a
    // cyclic chain would never end a walk down it.
    bool setSmallerFont(const BitmapFontPtr& font, int smallerBy);
    const BitmapFontPtr& getSmallerFontPtr() const { return m_smallerFont; }
    int getSmallerBy() const { return m_smallerBy; }

    void setScale(float x, float y)
    {
        m_scaleX = x;
        m_scaleY = y;
    }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }

    const std::string& getName() const { return m_name; }
    int getGlyphHeight() const { return m_glyphHeight; }
    int getFirstGlyph() const { return m_firstGlyph; }
    int getYOffset() const { return m_yOffset; }
    const Size& getGlyphSpacing() const { return m_glyphSpacing; }
    const TexturePtr& getTexture() const { return m_texture; }
    const std::array<Rect, 256>& getGlyphsTextureCoords() const { return m_glyphsTextureCoords; }
    const std::array<Size, 256>& getGlyphsSize() const { return m_glyphsSize; }
    const Point& getGlyphExtraWidth() const { return m_glyphExtraWidth; }
    bool isSpacerNoSpacing() const { return m_spacerNoSpacing; }

private:
    // What the description says about the sheet besides the metrics kept in the font.
    struct SheetDescription {
        std::string imagePath;
        Size cellSize;
        int spaceWidth = 0;
        bool fixedWidth = false;
        int fixedGlyphWidth = 0;
    };

    SheetDescription readDescription(const KSMLNodePtr& fontNode);
    TexturePtr loadDrawTexture(const KSMLNodePtr& fontNode, const std::string& imagePath);
    void buildGlyphs(const SheetDescription& sheet, const Size& sheetSize);
    int advanceAfter(int glyph) const;

    std::string m_name;
    int m_glyphHeight = 0;
    int m_firstGlyph = 0;
    int m_yOffset = 0;
    Size m_glyphSpacing { -1, -1 };
    TexturePtr m_texture;
    std::array<Rect, 256> m_glyphsTextureCoords;
    std::array<Size, 256> m_glyphsSize;
    // x is added to the left edges, y to the right edges of every drawn glyph.
    Point m_glyphExtraWidth { -1, -1 };
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    bool m_spacerNoSpacing = false;
    BitmapFontPtr m_smallerFont;
    int m_smallerBy = 1;
};
