#pragma once

#include "framework/util/Point.h"
#include "framework/util/Size.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/TtfFont.h"

#include <string>
#include <vector>

struct FT_LibraryRec_;

// `g_fonts`: every bitmap and TrueType font of the client by name, the default bitmap font, and
// the FreeType library the TrueType fonts share. Main thread only.
class FontManager {
public:
    // The default font starts as an empty bitmap font named "emptyfont", which is in no list.
    FontManager();

    // Opens the FreeType library; a failure is fatal. Importing a TrueType font opens it as well
    // when it is not open yet.
    void init();
    // Drops every font and the default font, then closes the FreeType library. Runs before the
    // graphics context goes away.
    void terminate();

    void clearFonts();
    bool importFont(const std::string& file);
    bool importTTFFont(const std::string& file);

    bool fontExists(const std::string& fontName);
    BitmapFontPtr getFont(const std::string& fontName);
    TtfFontPtr getTtfFont(const std::string& fontName);
    const BitmapFontPtr& getDefaultFont() const { return m_defaultFont; }
    void setDefaultFont(const std::string& fontName);
    std::string getDefaultFontName();

    // The 256 glyph sizes of the font and, last, its glyph spacing, in one list shared by every
    // call.
    const std::vector<Size>& getGlyphSizes(const std::string& fontName);
    std::string wrapText(const std::string& fontName, const std::string& text, int maxWidth);
    int getTextWidth(const std::string& fontName, const std::string& text);

    const std::vector<BitmapFontPtr>& getFonts() const { return m_fonts; }
    const std::vector<TtfFontPtr>& getTtfFonts() const { return m_ttfFonts; }

    // The positions list that the layout of every font, bitmap and TrueType alike, fills and
    // returns: one layout's result lives until the next layout of any font.
    std::vector<Point>& layoutPositions() { return m_layoutPositions; }

private:
    bool hasFont(const std::string& fontName) const;
    void linkSmallerFont(const BitmapFontPtr& font, const std::string& smaller, int smallerBy);

    std::vector<BitmapFontPtr> m_fonts;
    std::vector<TtfFontPtr> m_ttfFonts;
    BitmapFontPtr m_defaultFont;
    FT_LibraryRec_* m_ftLibrary = nullptr;
    // The bitmap descriptions being imported right now: a "smaller" chain that names one of them
    // again would import for ever.
    std::vector<std::string> m_importing;
    std::vector<Size> m_glyphSizes;
    std::vector<Point> m_layoutPositions;
};

extern FontManager g_fonts;
