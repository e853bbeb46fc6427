// Brace markup is outside input wherever chat reaches a widget that colourises. Any bytes must
// end as text: segments whose texts join to the widget's text, a wrapped layout that holds the
// same non-blank bytes, and layers built for them; no crash, no unbounded memory or time, however
// the braces nest or fail to close, whatever the sizes, outlines and shadows ask for, and however
// long the words.
//
// Input: byte 0 picks the text-area width (1 to 256 pixels, 0 for a widget narrower than its
// offset), byte 1 bit 0 wrapping, bit 1 auto-resize, bit 2 upper case; the rest is the text.
#include "framework/core/EventDispatcher.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include "support/FuzzGlyphSheet.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

BitmapFontPtr makeFont(FuzzWorkspace& workspace)
{
    workspace.writeEncoded("/sheet.png", FuzzGlyphSheet::png());
    std::istringstream in("Font\n  name: fuzz\n  texture: sheet.png\n  height: 8\n  glyph-size: 6 8\n  space-width: 3\n");
    const KSMLNodePtr node = KSMLDocument::parse(in, "/fuzz.ezx")->childByTag("Font");
    BitmapFontPtr font(new BitmapFont("fuzz"));
    font->loadGlyphMetrics(node, Size(FuzzGlyphSheet::kWidth, FuzzGlyphSheet::kHeight));
    return font;
}

std::string withoutBlanks(const std::string& text)
{
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '-')
            kept += c;
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static FuzzWorkspace workspace;
    // The Lua state comes with the fuzz programs' Lua helper; the widgets raise their script
    // callbacks through it, and the toolkit is shut down before it closes.
    static const BitmapFontPtr font = [] {
        g_lua.declareClass("UIWidget", "LuaObject");
        g_ui.init();
        std::atexit([] {
            g_ui.terminate();
            g_dispatcher.poll();
        });
        return makeFont(workspace);
    }();

    const int width = data[0];
    const bool wrap = data[1] & 1;
    const bool autoResize = data[1] & 2;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    const UIWidgetPtr label(new UIWidget);
    label->setRect(Rect(0, 0, width == 0 ? 4 : width + 4, 40));
    label->setTextOffset(Point(4, 0));
    label->setBitmapFont(font);
    label->setTextOnlyUpperCase(data[1] & 4);
    label->setTextWrap(wrap);
    label->setTextAutoResize(autoResize);
    label->setText(text, true, true);

    std::string joined;
    for (const UIWidget::TextSegment& segment : label->getTextSegments())
        joined += segment.text;
    if (!label->getTextSegments().empty() && joined != label->getText())
        std::abort();
    // Wrapping only adds and drops blanks and hyphens.
    if (wrap && !label->getRichTextLines().empty() && withoutBlanks(label->getDrawText()) != withoutBlanks(label->getText()))
        std::abort();

    label->drawText(label->getRect());
    label->destroy();
    g_dispatcher.poll();
    // The script objects of the widget hold it until the state lets them go.
    g_lua.collectGarbage();
    FuzzLog::forget();
    return 0;
}
