/*
 * Loads fonts from KSML descriptions and hands them out by name. An import finds the description,
 * parses it, drops a registered font of the same name, loads the new one and appends it to its
 * list; lookups then scan that list. Bitmap imports can recurse, because a description may name a
 * smaller font that is imported on the way, and m_importing records the open ones to stop a loop.
 * A stdext::exception during an import ends as a logged error and a false result.
 */
#include "framework/graphics/FontManager.h"

#include "framework/stdext/format.h"
#include "framework/const.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

FontManager g_fonts;

namespace {

// The font file beside a TrueType description: the same name with the extension "ttf".
std::string ttfFileOf(const std::string& descriptionPath)
{
    // A dot before the last slash belongs to a directory and is no extension: "fonts.v2/arial" has
    // its dot at 5 and its slash at 8, so it becomes "fonts.v2/arial.ttf", while
    // "fonts/arial.ttffont" becomes "fonts/arial.ttf".
    const size_t slash = descriptionPath.rfind('/');
    const size_t dot = descriptionPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return descriptionPath + ".ttf";
    return descriptionPath.substr(0, dot) + ".ttf";
}

// Marks a description as being imported for as long as its import runs.
class ImportScope {
public:
    ImportScope(std::vector<std::string>& importing, const std::string& path)
        : m_importing(importing)
    {
        m_importing.push_back(path);
    }
    // Runs on an exception too. Nested imports end in reverse order, so the last entry is this
    // scope's own.
    ~ImportScope() { m_importing.pop_back(); }
    // A copy would pop a second entry that belongs to an outer import.
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

private:
    std::vector<std::string>& m_importing;
};

template <class Font> void removeNamed(std::vector<stdext::shared_object_ptr<Font>>& fonts, const std::string& name)
{
    // Only the list lets go of the font; other holders, m_defaultFont included, keep the old
    // object alive.
    std::erase_if(fonts, [&](const stdext::shared_object_ptr<Font>& font) { return font->getName() == name; });
}

template <class Font>
stdext::shared_object_ptr<Font> findNamed(const std::vector<stdext::shared_object_ptr<Font>>& fonts, const std::string& name)
{
    for (const auto& font : fonts) {
        if (font->getName() == name)
            return font;
    }
    return nullptr;
}

} // namespace

FontManager::FontManager()
    : m_defaultFont(new BitmapFont("emptyfont"))
{
}

void FontManager::init()
{
    // Makes repeated calls harmless, which importTTFFont relies on by calling this for each font.
    if (m_ftLibrary)
        return;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        g_logger.fatal("Error while loading FreeType Library");
        return;
    }
    m_ftLibrary = library;
}

void FontManager::terminate()
{
    // A font still held elsewhere must not keep a face of the library closed below.
    for (const TtfFontPtr& font : m_ttfFonts)
        font->unload();
    m_fonts.clear();
    m_ttfFonts.clear();
    // From here the default font is null until an import or clearFonts sets one.
    m_defaultFont = nullptr;
    if (m_ftLibrary) {
        FT_Done_FreeType(m_ftLibrary);
        m_ftLibrary = nullptr;
    }
}

void FontManager::clearFonts()
{
    m_fonts.clear();
    m_ttfFonts.clear();
    // The FreeType library stays open, and the fresh empty font keeps the default from being null.
    m_defaultFont = BitmapFontPtr(new BitmapFont("emptyfont"));
}

bool FontManager::importFont(const std::string& file)
{
    // Declared outside the try so that the error message can name the file even when guessing its
    // path fails.
    std::string path = file;
    try {
        path = g_resources.guessFilePath(file, "ezx");
        const std::string resolved = g_resources.resolvePath(path);
        // Reached when a chain names a description by a file name that is not a registered font
        // name. The exception is caught below, so this inner import returns false and the outer
        // font merely stays without its smaller one.
        if (std::find(m_importing.begin(), m_importing.end(), resolved) != m_importing.end())
            stdext::throw_exception(stdext::format("the smaller font chain comes back to '%s'", resolved));
        ImportScope scope(m_importing, resolved);

        KSMLDocumentPtr doc = KSMLDocument::parse(path);
        KSMLNodePtr fontNode = doc->childByTag("Font");
        const std::string name = fontNode->valueAt<std::string>("name");

        // Removed before the new one loads: a failing reload leaves no font of that name.
        removeNamed(m_fonts, name);
        BitmapFontPtr font(new BitmapFont(name));
        font->load(fontNode);
        // Registered before the smaller font is linked, so a chain that comes back to this name
        // finds the font instead of importing it again.
        m_fonts.push_back(font);

        // The constructor and clearFonts set an empty default, so this applies after terminate.
        if (!m_defaultFont)
            m_defaultFont = font;
        // Read before the smaller font is imported: if that one is marked as default too, it wins.
        if (KSMLNodePtr isDefault = fontNode->findChild("default"); isDefault && isDefault->value<bool>())
            m_defaultFont = font;

        const std::string smaller = fontNode->valueOr("smaller", std::string());
        int smallerBy = 1;
        if (KSMLNodePtr by = fontNode->findChild("smaller-by"))
            smallerBy = by->value<int>();
        if (!smaller.empty())
            linkSmallerFont(font, smaller, smallerBy);
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error(stdext::format("Unable to load font from file '%s': %s", path, e.what()));
        return false;
    }
}

void FontManager::linkSmallerFont(const BitmapFontPtr& font, const std::string& smaller, int smallerBy)
{
    BitmapFontPtr smallerFont;
    // The same string serves first as a registered font name and, failing that, as the file to
    // import.
    if (hasFont(smaller)) {
        smallerFont = getFont(smaller);
    } else if (importFont(smaller)) {
        // The description may register another name; then this gives the default font.
        smallerFont = getFont(smaller);
    } else {
        g_logger.error(stdext::format("Unable to load smaller font from file '%s': %s", font->getName(), smaller));
        // The larger font stays registered and its import still succeeds.
        return;
    }
    if (!font->setSmallerFont(smallerFont, smallerBy))
        g_logger.error(
            stdext::format("Smaller font '%s' of font '%s' leads back to it; the chain is broken there", smaller, font->getName()));
}

bool FontManager::importTTFFont(const std::string& file)
{
    std::string path = file;
    try {
        path = g_resources.guessFilePath(file, "ttffont");
        KSMLDocumentPtr doc = KSMLDocument::parse(path);
        KSMLNodePtr fontNode = doc->childByTag("Font");
        const std::string name = fontNode->valueAt<std::string>("name");

        removeNamed(m_ttfFonts, name);
        // The library must be open before the font loads its face from it.
        init();
        TtfFontPtr font(new TtfFont(name));
        font->load(ttfFileOf(path), m_ftLibrary, fontNode);
        m_ttfFonts.push_back(font);
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error(stdext::format("Unable to load font from file '%s': %s", path, e.what()));
        return false;
    }
}

bool FontManager::hasFont(const std::string& fontName) const { return findNamed(m_fonts, fontName) != nullptr; }

bool FontManager::fontExists(const std::string& fontName) { return hasFont(fontName); }

BitmapFontPtr FontManager::getFont(const std::string& fontName)
{
    if (BitmapFontPtr font = findNamed(m_fonts, fontName))
        return font;
    g_logger.error(stdext::format("Bitmap Font '%s' not found", fontName));
    // An unknown name still gives a usable font, so callers see null only while there is no
    // default.
    return m_defaultFont;
}

TtfFontPtr FontManager::getTtfFont(const std::string& fontName)
{
    if (TtfFontPtr font = findNamed(m_ttfFonts, fontName))
        return font;
    g_logger.error(stdext::format("True Type Font '%s' not found", fontName));
    // Unlike bitmap fonts there is no fallback here, so callers must handle null.
    return nullptr;
}

// An unknown name is logged and leaves the current default in place, since getFont falls back to
// it.
void FontManager::setDefaultFont(const std::string& fontName) { m_defaultFont = getFont(fontName); }

std::string FontManager::getDefaultFontName() { return m_defaultFont ? m_defaultFont->getName() : std::string(); }

const std::vector<Size>& FontManager::getGlyphSizes(const std::string& fontName)
{
    // The next call overwrites the list, so a caller that needs two fonts' sizes must copy the
    // first. An unknown name yields the default font's sizes.
    m_glyphSizes.clear();
    if (BitmapFontPtr font = getFont(fontName)) {
        const auto& sizes = font->getGlyphsSize();
        m_glyphSizes.assign(sizes.begin(), sizes.end());
        m_glyphSizes.push_back(font->getGlyphSpacing());
    }
    return m_glyphSizes;
}

std::string FontManager::wrapText(const std::string& fontName, const std::string& text, int maxWidth)
{
    if (BitmapFontPtr font = getFont(fontName))
        return font->wrapText(text, maxWidth);
    return std::string();
}

int FontManager::getTextWidth(const std::string& fontName, const std::string& text)
{
    BitmapFontPtr font = getFont(fontName);
    if (!font)
        return 0;
    Size size;
    // The layout is run for its size alone, yet it also overwrites the positions list shared by
    // all fonts, so positions from an earlier layout must be used up before measuring.
    font->computeGlyphPositions(text, Fw::AlignTopLeft, &size);
    return size.width();
}
