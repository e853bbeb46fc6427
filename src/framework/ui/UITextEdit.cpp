/*
 * Lays out, edits and draws the text of an edit field. An edit builds a new string from the
 * current text and hands it to setEditText; updateText answers the text change by bounding the
 * cursor, dropping the selection and calling update. That turns the displayed text into one screen
 * and one texture rectangle per character, scrolled and clipped to the padding area. drawSelf
 * batches those rectangles by colour, but only after a layout or selection change has raised
 * m_glyphsMustRecache. Cursor, selection and rectangle lists all index characters by byte.
 */
#include "framework/ui/UITextEdit.h"

#include "framework/core/Clock.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UIManager.h"

#include <algorithm>

namespace {

// Edges are inclusive on both sides, so a rectangle that ends exactly on the outer border still
// counts as held.
bool holds(const Rect& outer, const Rect& inner)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

bool holds(const Rect& rect, const Point& point)
{
    return point.x >= rect.left() && point.x <= rect.right() && point.y >= rect.top() && point.y <= rect.bottom();
}

} // namespace

// The blink period starts at construction, so a new edit begins in the phase where the cursor
// shows.
UITextEdit::UITextEdit()
    : m_cursorTicks(g_clock.millis())
{
    setTextAlign(Fw::AlignTopLeft);
}

UITextEdit::~UITextEdit() = default;

void UITextEdit::setCursorPos(int pos)
{
    if (pos < 0)
        pos = textLength();
    // The comparison comes after a negative position has become the end, so asking for the end
    // twice lays out once.
    if (pos == m_cursorPos)
        return;
    m_cursorPos = std::clamp(pos, 0, textLength());
    // Lays out with the cursor followed, which scrolls the new position into view.
    update(true);
}

void UITextEdit::setSelection(int start, int end)
{
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    // The text length stands in for -1 before the ends are ordered: (3, -1) selects from 3 to
    // the end, not from 0 to 3.
    if (end == -1)
        end = textLength();
    // Ordering lets a caller pass a fixed end and a moving end in either order: (7, 2) selects the
    // same as (2, 7).
    if (start > end)
        std::swap(start, end);
    m_selectionStart = std::clamp(start, 0, textLength());
    m_selectionEnd = std::clamp(end, 0, textLength());
    // The glyph rectangles do not move when the selection changes, so no layout is needed. The
    // flag makes the next draw rebuild the selection batch from the new range.
    m_glyphsMustRecache = true;
}

void UITextEdit::setTextHidden(bool hidden)
{
    m_textHidden = hidden;
    update(true);
}

void UITextEdit::setTextVirtualOffset(const Point& offset)
{
    m_textVirtualOffset = offset;
    // Without following the cursor, since that could pull the view away from the offset just
    // given. The layout still returns an axis to 0 when the text fits along it.
    update(false);
}

// Hidden text becomes one star per byte, so before wrapping its indexes match those of the real
// text. Wrapping comes last and therefore measures the stars, not the characters they hide.
std::string UITextEdit::getDisplayedText()
{
    std::string text = m_textHidden ? std::string(getText().size(), '*') : getText();
    const BitmapFontPtr& font = getBitmapFont();
    if (getTextWrap() && getRect().isValid() && font)
        text = font->wrapText(text, getPaddingRect().width() - getTextOffset().x);
    return text;
}

// Recomputes the displayed text, the automatic size, the scroll offset and the rectangle of each
// character, in that order, because each step reads the results of the earlier ones. With
// focusCursor and auto-scroll on, the offset follows the cursor; otherwise it is only noted
// whether the cursor is in view.
void UITextEdit::update(bool focusCursor)
{
    m_displayedText = getDisplayedText();
    // The widget's own text update is replaced here, and with it the only other writer of the
    // drawn text: the measures read what the edit shows, stars included.
    setDrawText(m_displayedText);
    const BitmapFontPtr& font = getBitmapFont();
    if (!getRect().isValid() || !font) {
        // Nothing is placed, but every displayed character keeps a rectangle: a draw, a cursor or
        // a pointer look-up before the next layout finds empty ones instead of reading past them.
        const size_t length = std::max(m_displayedText.size(), m_glyphsCoords.size());
        m_glyphsCoords.assign(length, Rect());
        m_glyphsTexCoords.assign(length, Rect());
        m_glyphsMustRecache = true;
        // The offset and the two text sizes keep their last values, and no area change is
        // reported.
        return;
    }

    m_glyphsMustRecache = true;
    const int align = getTextAlign();
    Size boxSize;
    // The font's position list is shared by every layout: this one keeps its own copy.
    const std::vector<Point> positions = font->computeGlyphPositions(m_displayedText, align, &boxSize);
    const int length = static_cast<int>(m_displayedText.size());

    if (isTextHorizontalAutoResize() || isTextVerticalAutoResize()) {
        // The box becomes the size of the whole widget: text of 40 by 12 with a padding of 3 on
        // each side and no offset gives 46 by 18.
        boxSize = Size(boxSize.width() + getPaddingLeft() + getPaddingRight() + getTextOffset().x,
            boxSize.height() + getPaddingTop() + getPaddingBottom() + getTextOffset().y);
        int width = getWidth();
        // Wrapped text takes its line width from the widget, so with wrapping on a width that is
        // already set is kept and only the height follows the text.
        if (width <= 0 || (isTextHorizontalAutoResize() && !getTextWrap()))
            width = boxSize.width();
        int height = getHeight();
        if (height <= 0 || isTextVerticalAutoResize())
            height = boxSize.height();
        resize(width, height);
    }

    // The lists grow but do not shrink here. Entries past the displayed length may belong to an
    // earlier, longer text, so loops over them must stop at the displayed length.
    if (static_cast<int>(m_glyphsCoords.size()) < length) {
        m_glyphsCoords.resize(length);
        m_glyphsTexCoords.resize(length);
    }

    // Read after the automatic resize, so that it has the widget's new size.
    const Rect textArea = getPaddingRect();
    const Point oldOffset = m_textVirtualOffset;
    if (boxSize.width() <= textArea.width())
        m_textVirtualOffset.x = 0;
    if (boxSize.height() <= textArea.height())
        m_textVirtualOffset.y = 0;

    const auto& glyphsSize = font->getGlyphsSize();
    const auto& glyphsTexCoords = font->getGlyphsTextureCoords();
    const int yOffset = font->getYOffset();
    const Size& spacing = font->getGlyphSpacing();
    // The cursor counts characters of the widget's text but indexes the displayed one below, so it
    // is bounded by the latter.
    const int cursor = std::min(m_cursorPos, length);

    m_cursorInRange = false;
    Rect cursorGlyph;
    if (cursor > 0 && length > 0) {
        // A plain char may be signed; without the cast a byte of 128 or more would be a negative
        // table index.
        const auto byte = static_cast<uint8_t>(m_displayedText[cursor - 1]);
        // The glyph before the cursor, in text coordinates: neither scrolled nor moved to the
        // widget's place on the screen.
        cursorGlyph = Rect(positions[cursor - 1], glyphsSize[byte]);
    }
    if (focusCursor && m_autoScroll) {
        if (cursor == 0 || length == 0) {
            m_textVirtualOffset = Point();
        } else {
            const Rect visible(m_textVirtualOffset, Size(getWidth() - getPaddingLeft() - getPaddingRight(), getHeight()));
            if (!holds(visible, cursorGlyph)) {
                // The smallest scroll that brings the far edges of the cursor's glyph into view.
                // The loop then takes the first character at or beyond it, so the view starts on a
                // glyph boundary. With 10-pixel glyphs, no spacing and a view 100 wide, a glyph
                // ending at 149 needs 49; the first character that reaches this is at 50, and the
                // view covers 50 to 149.
                const Point least(std::max(cursorGlyph.right() - visible.width(), 0), std::max(cursorGlyph.bottom() - visible.height(), 0));
                for (int i = 0; i < length; ++i) {
                    const Point& p = positions[i];
                    const Point moved(std::max(p.x - spacing.width(), 0), std::max(p.y - (yOffset + spacing.height()), 0));
                    if (moved.x >= least.x && moved.y >= least.y) {
                        m_textVirtualOffset = Point(p.x, p.y - yOffset);
                        break;
                    }
                }
            }
        }
        m_cursorInRange = true;
    } else if (cursor == 0 || length == 0) {
        m_textVirtualOffset = Point();
        m_cursorInRange = true;
    } else {
        // Twice the left padding: the visible width of this branch has always been measured so.
        const Rect visible(m_textVirtualOffset, Size(getWidth() - 2 * getPaddingLeft() - getPaddingRight(), getHeight()));
        // The view is left where it is; a cursor outside it is simply not drawn.
        m_cursorInRange = holds(visible, cursorGlyph);
    }

    const Size oldVirtualSize = m_textVirtualSize;
    const Size oldTotalSize = m_textTotalSize;
    m_textVirtualSize = textArea.size();
    // The total is at least the visible size, so the difference between them, the distance left to
    // scroll, is not negative.
    m_textTotalSize = Size(std::max(boxSize.width(), m_textVirtualSize.width()), std::max(boxSize.height(), m_textVirtualSize.height()));
    // The callback runs only when one of the three values differs from the last layout, not on
    // each keystroke.
    const bool areaChanged = m_textVirtualOffset != oldOffset || m_textVirtualSize != oldVirtualSize || m_textTotalSize != oldTotalSize;

    // Moves the whole text box inside the area. A box 40 wide in an area of 100 shifts by 60 when
    // aligned right and by 30 when centred.
    Point alignShift;
    if (align & Fw::AlignBottom)
        alignShift.y = textArea.height() - boxSize.height();
    else if (align & Fw::AlignVerticalCenter)
        alignShift.y = (textArea.height() - boxSize.height()) / 2;
    if (align & Fw::AlignRight)
        alignShift.x = textArea.width() - boxSize.width();
    else if (align & Fw::AlignHorizontalCenter)
        alignShift.x = (textArea.width() - boxSize.width()) / 2;

    for (int i = 0; i < length; ++i) {
        // Cleared first, because a character skipped by any of the tests below must be left with
        // an empty rectangle, which later code takes as not drawn.
        m_glyphsCoords[i] = Rect();
        m_glyphsTexCoords[i] = Rect();
        const auto byte = static_cast<uint8_t>(m_displayedText[i]);
        // A newline goes on through the placing, as the cursor after it is placed from its
        // rectangle.
        if (byte < 32 && byte != '\n')
            continue;
        Rect glyph(positions[i] + alignShift, glyphsSize[byte]);
        Rect texture = glyphsTexCoords[byte];
        if (glyph.bottom() < m_textVirtualOffset.y || glyph.right() < m_textVirtualOffset.x)
            continue;
        // The top and left are cut while the glyph is still in text coordinates, the same as the
        // offset. The texture loses as many pixels as the glyph, so the rest is not stretched:
        // with offset 5 and a glyph top of 2, both lose their first 3 rows.
        if (glyph.top() < m_textVirtualOffset.y) {
            texture.setTop(texture.top() + m_textVirtualOffset.y - glyph.top());
            glyph.setTop(m_textVirtualOffset.y);
        }
        if (glyph.left() < m_textVirtualOffset.x) {
            texture.setLeft(texture.left() + m_textVirtualOffset.x - glyph.left());
            glyph.setLeft(m_textVirtualOffset.x);
        }
        // From here on the glyph is in screen coordinates, so the bottom and right can be cut
        // against the text area itself.
        glyph.moveTo(glyph.topLeft() + textArea.topLeft() - m_textVirtualOffset);
        if (!textArea.intersects(glyph))
            continue;
        if (glyph.bottom() > textArea.bottom()) {
            texture.setBottom(texture.bottom() - (glyph.bottom() - textArea.bottom()));
            glyph.setBottom(textArea.bottom());
        }
        if (glyph.right() > textArea.right()) {
            texture.setRight(texture.right() - (glyph.right() - textArea.right()));
            glyph.setRight(textArea.right());
        }
        m_glyphsCoords[i] = glyph;
        m_glyphsTexCoords[i] = texture;
    }

    // Reported after the rectangles are written, so a handler that asks for them gets the new
    // layout.
    if (areaChanged)
        onTextAreaUpdate(m_textVirtualOffset, m_textVirtualSize, m_textTotalSize);
    g_ui.requestRepaint();
}

void UITextEdit::onTextAreaUpdate(const Point& virtualOffset, const Size& virtualSize, const Size& totalSize)
{
    callScriptField("onTextAreaUpdate", virtualOffset, virtualSize, totalSize);
}

void UITextEdit::updateText()
{
    // The new text may be shorter than the old one; a cursor past its end would index outside it.
    m_cursorPos = std::min(m_cursorPos, textLength());
    // The selection's indexes belonged to the old text.
    if (m_selectable) {
        m_selectionStart = 0;
        m_selectionEnd = 0;
    }
    // Restarts the blink so that the cursor shows while the text is changing.
    blinkCursor();
    update(true);
}

void UITextEdit::blinkCursor()
{
    m_cursorTicks = g_clock.millis();
    g_ui.requestRepaint();
}

// Builds one batch per colour segment, or a single one when there are no segments. Segments lie
// end to end over the displayed characters: lengths 3 and 4 cover 0 to 2 and 3 to 6.
void UITextEdit::rebuildLayers()
{
    const int length = static_cast<int>(m_displayedText.size());
    const auto addGlyphs = [&](CoordsBuffer& coords, int from, int to) {
        // Bounded by the displayed length, so segments that add up to more characters than are
        // displayed read nothing past it.
        for (int i = std::max(from, 0); i < std::min(to, length); ++i) {
            if (m_glyphsCoords[i].isValid())
                coords.addRect(m_glyphsCoords[i], m_glyphsTexCoords[i]);
        }
    };
    m_layers.clear();
    const std::vector<TextSegment>& segments = getTextSegments();
    if (segments.empty()) {
        m_layers.push_back(Layer { getColor(), {} });
        addGlyphs(m_layers.back().coords, 0, length);
        return;
    }
    int from = 0;
    for (const TextSegment& segment : segments) {
        const int to = from + static_cast<int>(segment.text.size());
        // A segment colour with zero alpha stands for the widget's own colour.
        m_layers.push_back(Layer { segment.color.a() == 0.0f ? getColor() : segment.color, {} });
        addGlyphs(m_layers.back().coords, from, to);
        from = to;
    }
}

void UITextEdit::drawSelf(Fw::DrawPane drawPane)
{
    if (!(drawPane & Fw::ForegroundPane))
        return;
    const Rect& rect = getRect();
    drawBackground(rect);
    drawBorder(rect);
    drawImage(rect);
    drawIcon(rect);
    const BitmapFontPtr& font = getBitmapFont();
    if (!font || !font->getTexture())
        return;
    const TexturePtr& texture = font->getTexture();

    // Kept in a local because the flag is cleared before the selection batch, which also depends
    // on it, is rebuilt.
    const bool recached = m_glyphsMustRecache;
    if (recached) {
        m_glyphsMustRecache = false;
        rebuildLayers();
    }
    const bool segmented = !getTextSegments().empty();
    for (Layer& layer : m_layers) {
        // Without segments the widget's colour may have changed since the layer was built.
        const Color color = segmented ? layer.color : getColor();
        if (color.a() == 0.0f)
            continue;
        g_painter->setColor(color);
        g_painter->drawTextureCoords(layer.coords, texture);
    }

    if (hasSelection()) {
        if (recached) {
            m_selectionCoords.clear();
            const int end = std::min(m_selectionEnd, static_cast<int>(m_displayedText.size()));
            for (int i = m_selectionStart; i < end; ++i) {
                if (m_glyphsCoords[i].isValid())
                    m_selectionCoords.addRect(m_glyphsCoords[i], m_glyphsTexCoords[i]);
            }
        }
        // The selection is painted over text already drawn: a fill hides the glyphs, then the same
        // rectangles are drawn again in the selection colour.
        g_painter->setColor(m_selectionBackgroundColor);
        g_painter->drawFillCoords(m_selectionCoords);
        g_painter->setColor(m_selectionColor);
        g_painter->drawTextureCoords(m_selectionCoords, texture);
    }

    drawCursor();
    // Leaves the painter on opaque white, so that the cursor's or selection's colour does not tint
    // what is drawn next.
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
}

Rect UITextEdit::getCursorRect() const
{
    const BitmapFontPtr& font = getBitmapFont();
    if (!font)
        return {};
    const int glyphHeight = font->getGlyphHeight();
    const Rect& rect = getRect();
    const int align = getTextAlign();
    const int length = static_cast<int>(m_displayedText.size());
    if (m_cursorPos == 0 && length > 0) {
        const Rect& first = m_glyphsCoords[0];
        return Rect(first.left() + getPaddingLeft(), first.top(), 1, glyphHeight);
    }
    if (m_cursorPos == 0) {
        int x = rect.left() + getPaddingLeft();
        if (align & Fw::AlignRight)
            x += rect.width() - 1;
        else if (align & Fw::AlignHorizontalCenter)
            x += rect.width() / 2;
        int y = rect.top();
        // The bar ends on the bottom row: with the bottom at 29 and a glyph height of 10 it starts
        // at 20.
        if (align & Fw::AlignBottom)
            y = rect.bottom() - glyphHeight + 1;
        else if (align & Fw::AlignVerticalCenter)
            y = rect.top() + (rect.height() - glyphHeight) / 2;
        return Rect(x, y, 1, glyphHeight);
    }
    // Keeps the look-up below inside the list, since the cursor can exceed the displayed length.
    if (m_cursorPos > length)
        return {};
    // The cursor stands after a character, so it takes the right edge and the top of the glyph
    // before it.
    const Rect& before = m_glyphsCoords[m_cursorPos - 1];
    return Rect(before.right(), before.top(), 1, glyphHeight);
}

// Each period is timed from m_cursorTicks: up to 333 ms the cursor shows, then it is hidden, and
// the first draw at 666 ms or later only restarts the period, so the cursor returns with the draw
// after that.
void UITextEdit::drawCursor()
{
    if (!isExplicitlyEnabled() || !m_cursorVisible || !m_cursorInRange || !isActive() || m_cursorPos < 0)
        return;
    const int64_t elapsed = g_clock.millis() - m_cursorTicks;
    if (elapsed <= kCursorShownMillis) {
        // Both ends count, so a cursor standing at the edge of the selection also takes the
        // selection colour.
        const bool inSelection = hasSelection() && m_selectionStart <= m_cursorPos && m_cursorPos <= m_selectionEnd;
        g_painter->setColor(inSelection ? m_selectionColor : getColor());
        g_painter->drawFilledRect(getCursorRect());
    } else if (elapsed >= kBlinkPeriodMillis) {
        m_cursorTicks = g_clock.millis();
    }
}

// The editing methods move m_cursorPos before calling this, because the layout that follows the
// text change scrolls to it.
void UITextEdit::setEditText(const std::string& text)
{
    // Colour markers are read only where nobody types.
    setText(text, false, !m_editable);
}

// Accepts or refuses the addition as a whole; one character that fails refuses all of it, and
// nothing is cut to fit.
bool UITextEdit::acceptsAddition(const std::string& text) const
{
    if (text.empty())
        return false;
    // Counted as if the selection were already gone, since it goes with the addition.
    const uint64_t kept = static_cast<uint64_t>(textLength()) - static_cast<uint64_t>(m_selectionEnd - m_selectionStart);
    // With a limit of 10, a text of 8 and 3 selected, 5 are kept: adding 5 is accepted and adding
    // 6 is not. The 64-bit sum cannot wrap even at the largest limit.
    if (m_maxLength > 0 && kept + text.size() > m_maxLength)
        return false;
    for (const char c : text) {
        // Bytes of 128 and above are refused, whatever the valid characters say.
        if (static_cast<uint8_t>(c) >= 128)
            return false;
        if (!m_validCharacters.empty() && m_validCharacters.find(c) == std::string::npos)
            return false;
    }
    return true;
}

// Rewrites the text before testing it, so the length limit and the valid characters apply to what
// would really be inserted: a tab counts as four blanks.
void UITextEdit::appendText(std::string text)
{
    if (m_cursorPos < 0)
        return;
    if (!m_multiline)
        std::replace(text.begin(), text.end(), '\n', ' ');
    std::erase(text, '\r');
    // The search resumes after the four blanks just put in.
    for (size_t pos = text.find('\t'); pos != std::string::npos; pos = text.find('\t', pos + 4))
        text.replace(pos, 1, "    ");
    // A refused addition leaves the text, the cursor and the selection as they were.
    if (acceptsAddition(text))
        insertAtCursor(text);
}

// Tests the character as it is, without the replacements that appendText makes.
void UITextEdit::appendCharacter(char c)
{
    const std::string text(1, c);
    if (m_cursorPos >= 0 && acceptsAddition(text))
        insertAtCursor(text);
}

void UITextEdit::insertAtCursor(const std::string& text)
{
    // This must come before the text and the cursor are read, because it changes both. With
    // "abcdef" and 1 to 3 selected, inserting "X" first leaves "adef" with the cursor at 1, then
    // gives "aXdef" with the cursor at 2.
    if (hasSelection())
        del(false);
    std::string newText = getText();
    const int cursor = std::min(m_cursorPos, static_cast<int>(newText.size()));
    newText.insert(static_cast<size_t>(cursor), text);
    m_cursorPos = cursor + static_cast<int>(text.size());
    setEditText(newText);
}

// True removes the character after the cursor, as Delete does; false removes the one before it, as
// Backspace does.
void UITextEdit::removeCharacter(bool right)
{
    std::string text = getText();
    if (m_cursorPos < 0 || text.empty())
        return;
    const int length = static_cast<int>(text.size());
    if (m_cursorPos >= length) {
        // Delete has nothing to its right at the end; Backspace takes the last character.
        if (!right) {
            m_cursorPos = length - 1;
            text.erase(static_cast<size_t>(m_cursorPos), 1);
        } else {
            m_cursorPos = length;
        }
    } else if (right) {
        text.erase(static_cast<size_t>(m_cursorPos), 1);
    } else if (m_cursorPos > 0) {
        // The cursor steps back first and so is the index to erase: in "abc" with the cursor at 2,
        // "b" goes and the cursor ends at 1.
        --m_cursorPos;
        text.erase(static_cast<size_t>(m_cursorPos), 1);
    }
    setEditText(text);
}

void UITextEdit::del(bool right)
{
    if (!hasSelection()) {
        removeCharacter(right);
        return;
    }
    std::string text = getText();
    // Copied because clearing the selection below resets it.
    const int start = m_selectionStart;
    text.erase(static_cast<size_t>(start), static_cast<size_t>(m_selectionEnd - start));
    setCursorPos(start);
    // updateText drops the selection only in a selectable edit, so it is cleared here for the
    // others.
    clearSelection();
    setEditText(text);
}

void UITextEdit::paste(const std::string& text)
{
    // appendText takes the selection away only when the text is accepted.
    appendText(text);
}

std::string UITextEdit::copy()
{
    // Hidden text never leaves the widget.
    if (!hasSelection() || m_textHidden)
        return {};
    std::string text = getSelection();
    g_window.setClipboardText(text);
    return text;
}

std::string UITextEdit::cut()
{
    if (m_textHidden)
        return {};
    std::string text = copy();
    // An empty result means that nothing was copied, and then nothing is deleted.
    if (!text.empty())
        del(false);
    return text;
}

std::string UITextEdit::getSelection()
{
    const std::string& text = getText();
    const int end = std::min(m_selectionEnd, static_cast<int>(text.size()));
    if (m_selectionStart >= end)
        return {};
    std::string piece = text.substr(static_cast<size_t>(m_selectionStart), static_cast<size_t>(end - m_selectionStart));
    const std::vector<TextSegment> segments = setColoredText(piece);
    // A piece without colour segments is returned as it stands; otherwise the segments' texts are
    // joined, which leaves the colours out.
    if (segments.empty())
        return piece;
    std::string plain;
    for (const TextSegment& segment : segments)
        plain += segment.text;
    return plain;
}

void UITextEdit::wrapText()
{
    const BitmapFontPtr& font = getBitmapFont();
    if (!font)
        return;
    // The line breaks become part of the widget's text, unlike those of getDisplayedText, which
    // are only shown.
    setEditText(font->wrapText(getText(), getWidth() - getPaddingLeft() - getPaddingRight() - getTextOffset().x));
}

void UITextEdit::moveCursorHorizontally(bool right)
{
    const int length = textLength();
    // Moving past either end goes round to the other: in a text of 5, right from 5 gives 0 and
    // left from 0 gives 5.
    if (right)
        m_cursorPos = m_cursorPos + 1 > length ? 0 : m_cursorPos + 1;
    else
        m_cursorPos = m_cursorPos - 1 < 0 ? length : m_cursorPos - 1;
    blinkCursor();
    update(true);
}

void UITextEdit::moveCursorVertically(bool) { }

// The search starts beside the cursor, not on it. In "ab cd ef" with the cursor at 3, right finds
// 5 and left finds 2.
int UITextEdit::findNextSpace(bool left) const
{
    const std::string& text = getText();
    const int length = static_cast<int>(text.size());
    const int step = left ? -1 : 1;
    for (int p = m_cursorPos + step; p > 0 && p < length; p += step) {
        if (text[static_cast<size_t>(p)] == ' ')
            return p;
    }
    return -1;
}

// Walks the placed glyphs in text order. A direct hit wins; otherwise the point's row decides, and
// a point above or below all of the visible text gives the start or the end.
int UITextEdit::getTextPos(const Point& pos)
{
    const BitmapFontPtr& font = getBitmapFont();
    if (!font)
        return -1;
    // Each glyph is widened up and to the left over the spacing, so a point in the gap between two
    // glyphs belongs to the one that follows.
    const int up = font->getYOffset() + font->getGlyphSpacing().height();
    const int leftBy = font->getGlyphSpacing().width() + 1;
    const int length = std::min(static_cast<int>(m_displayedText.size()), static_cast<int>(m_glyphsCoords.size()));
    int candidate = -1;
    const Rect* first = nullptr;
    const Rect* last = nullptr;
    for (int i = 0; i < length; ++i) {
        const Rect& glyph = m_glyphsCoords[i];
        // Characters scrolled or clipped out of view have no place on the screen to hit.
        if (!glyph.isValid())
            continue;
        if (!first)
            first = &glyph;
        last = &glyph;
        Rect widened = glyph;
        widened.setTop(glyph.top() - up);
        widened.setLeft(glyph.left() - leftBy);
        if (holds(widened, pos))
            return i;
        if (pos.y >= widened.top() && pos.y <= widened.bottom()) {
            if (pos.x <= widened.left())
                return i;
            if (pos.x >= widened.right())
                candidate = i + 1;
        }
    }
    if (!getText().empty() && first) {
        if (pos.y < first->top())
            return 0;
        if (pos.y > last->bottom())
            return textLength();
    }
    return candidate;
}
