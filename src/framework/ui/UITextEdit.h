#pragma once

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/ui/UIWidget.h"

#include <cstdint>
#include <string>
#include <vector>

class UITextEdit;
using UITextEditPtr = stdext::shared_object_ptr<UITextEdit>;

// Typed text: single-line fields and multi-line areas with a cursor, a selection, a blinking
// cursor and the clipboard. The text is the widget's own text; every edit builds the new text
// and sets it, and the text change lays the glyphs out again with the bitmap font, scrolled so
// that the cursor stays in view. Layout and drawing are here (UITextEdit.cpp); keys, mouse,
// focus, hover and style keys in UITextEditInput.cpp.
class UITextEdit : public UIWidget {
public:
    // The cursor shows for the first third of each blink period.
    static constexpr int64_t kCursorShownMillis = 333;
    static constexpr int64_t kBlinkPeriodMillis = 666;

    UITextEdit();
    ~UITextEdit() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onFocusChange(bool focused, Fw::FocusReason reason) override;
    void onHoverChange(bool hovered) override;
    bool onKeyText(const std::string& keyText) override;
    bool onKeyPress(int keyCode, int keyboardModifiers, int autoRepeatTicks) override;
    bool onMousePress(const Point& mousePos, int button) override;
    bool onMouseRelease(const Point& mousePos, int button) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;
    bool onDoubleClick(const Point& mousePos) override;
    void updateText() override;
    virtual void onTextAreaUpdate(const Point& virtualOffset, const Size& virtualSize, const Size& totalSize);

    // Negative: the end.
    void setCursorPos(int pos);
    // An end of -1 is the text length; then the two are ordered and clamped to the text.
    void setSelection(int start, int end);
    void setCursorVisible(bool visible) { m_cursorVisible = visible; }
    void setChangeCursorImage(bool enable) { m_changeCursorImage = enable; }
    void setTextHidden(bool hidden);
    void setShiftNavigation(bool enable) { m_shiftNavigation = enable; }
    void setMultiline(bool enable) { m_multiline = enable; }
    void setEditable(bool editable) { m_editable = editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    // 0: no limit. Unsigned, so that a script's -1 is the largest limit instead of one that
    // refuses every edit.
    void setMaxLength(uint32_t maxLength) { m_maxLength = maxLength; }
    void setValidCharacters(const std::string& validCharacters) { m_validCharacters = validCharacters; }
    void setSelectionColor(const Color& color) { m_selectionColor = color; }
    void setSelectionBackgroundColor(const Color& color) { m_selectionBackgroundColor = color; }
    void setAutoScroll(bool autoScroll) { m_autoScroll = autoScroll; }
    void setTextVirtualOffset(const Point& offset);

    const Point& getTextVirtualOffset() const { return m_textVirtualOffset; }
    const Size& getTextVirtualSize() const { return m_textVirtualSize; }
    const Size& getTextTotalSize() const { return m_textTotalSize; }
    int getCursorPos() const { return m_cursorPos; }
    uint32_t getMaxLength() const { return m_maxLength; }
    int getSelectionStart() const { return m_selectionStart; }
    int getSelectionEnd() const { return m_selectionEnd; }
    const Color& getSelectionColor() const { return m_selectionColor; }
    const Color& getSelectionBackgroundColor() const { return m_selectionBackgroundColor; }
    const std::string& getValidCharacters() const { return m_validCharacters; }
    bool hasSelection() const { return m_selectionEnd > m_selectionStart; }
    bool isEditable() const { return m_editable; }
    bool isSelectable() const { return m_selectable; }
    bool isCursorVisible() const { return m_cursorVisible; }
    bool isChangingCursorImage() const { return m_changeCursorImage; }
    bool isTextHidden() const { return m_textHidden; }
    bool isShiftNavigation() const { return m_shiftNavigation; }
    bool isMultiline() const { return m_multiline; }
    bool isAutoScroll() const { return m_autoScroll; }
    bool isCursorInRange() const { return m_cursorInRange; }

    void moveCursorHorizontally(bool right);
    // Kept for scripts: vertical movement moves nothing.
    void moveCursorVertically(bool up);
    void appendText(std::string text);
    void appendCharacter(char c);
    void removeCharacter(bool right);
    void del(bool right = false);
    void paste(const std::string& text);
    std::string copy();
    std::string cut();
    void wrapText();
    void blinkCursor();
    void selectAll() { setSelection(0, textLength()); }
    void clearSelection() { setSelection(0, 0); }

    std::string getDisplayedText();
    std::string getSelection();
    // The index of the character at a screen point, or -1.
    int getTextPos(const Point& pos);
    // The next space from the cursor towards the left or the right, or -1; position 0 is never
    // looked at.
    int findNextSpace(bool left) const;

    // The screen and texture rectangle of each displayed character; an empty one is not drawn.
    const std::vector<Rect>& getGlyphsCoords() const { return m_glyphsCoords; }
    const std::vector<Rect>& getGlyphsTexCoords() const { return m_glyphsTexCoords; }
    // The cursor's rectangle as the next draw would place it, empty when the cursor is at no
    // character and the font has no glyphs.
    Rect getCursorRect() const;

protected:
    void update(bool focusCursor = false);

private:
    struct Layer {
        Color color;
        CoordsBuffer coords;
    };

    int textLength() const { return static_cast<int>(getText().size()); }
    void setEditText(const std::string& text);
    void rebuildLayers();
    void drawCursor();
    // Whether text may be added where the selection and the cursor are, by the length, the
    // valid characters and the bytes it holds.
    bool acceptsAddition(const std::string& text) const;
    // Takes the selection away first.
    void insertAtCursor(const std::string& text);
    bool moveCursorWithShift(int key);
    bool onControlKey(int keyCode);
    bool onShiftKey(int keyCode);
    bool onPlainKey(int keyCode);
    void moveCursorToWord(bool left);

    int32_t m_cursorPos = 0;
    Point m_textVirtualOffset;
    Size m_textVirtualSize { -1, -1 };
    Size m_textTotalSize { -1, -1 };
    int64_t m_cursorTicks;
    bool m_textHidden = false;
    bool m_shiftNavigation = false;
    bool m_multiline = false;
    bool m_cursorInRange = true;
    bool m_cursorVisible = true;
    bool m_editable = true;
    bool m_changeCursorImage = true;
    std::string m_validCharacters;
    uint32_t m_maxLength = 0;
    bool m_autoScroll = true;
    bool m_selectable = true;
    int32_t m_selectionReference = 0;
    int32_t m_selectionStart = 0;
    int32_t m_selectionEnd = 0;
    Color m_selectionColor { 1.0f, 1.0f, 1.0f, 1.0f };
    Color m_selectionBackgroundColor { 0.0f, 0.0f, 0.0f, 1.0f };
    CoordsBuffer m_selectionCoords;
    bool m_glyphsMustRecache = true;
    std::string m_displayedText;
    std::vector<Rect> m_glyphsCoords;
    std::vector<Rect> m_glyphsTexCoords;
    std::vector<Layer> m_layers;
};
