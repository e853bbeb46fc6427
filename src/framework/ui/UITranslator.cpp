/*
 * Turns style words into alignment, anchor and state values through constant tables. Each
 * translate function takes its text by value, normalises that copy and hands it to one shared
 * linear search, which answers the given fallback when no row matches. Nothing is kept between
 * calls, so they may come in any order.
 */
#include "framework/ui/UITranslator.h"

#include "framework/stdext/text.h"

#include <algorithm>
#include <string_view>

namespace {

// The view points into a string literal, which lives as long as the program, so the tables own no
// memory.
template <typename T> struct Word {
    std::string_view word;
    T value;
};

constexpr Word<Fw::AlignmentFlag> kAlignments[] = {
    { "topleft", Fw::AlignTopLeft },
    { "topright", Fw::AlignTopRight },
    { "bottomleft", Fw::AlignBottomLeft },
    { "bottomright", Fw::AlignBottomRight },
    { "left", Fw::AlignLeftCenter },
    { "right", Fw::AlignRightCenter },
    { "top", Fw::AlignTopCenter },
    { "bottom", Fw::AlignBottomCenter },
    { "center", Fw::AlignCenter },
};

constexpr Word<Fw::AnchorEdge> kAnchorEdges[] = {
    { "top", Fw::AnchorTop },
    { "bottom", Fw::AnchorBottom },
    { "left", Fw::AnchorLeft },
    { "right", Fw::AnchorRight },
    { "verticalcenter", Fw::AnchorVerticalCenter },
    { "horizontalcenter", Fw::AnchorHorizontalCenter },
};

constexpr Word<int> kStates[] = {
    { "active", Fw::ActiveState },
    { "focus", Fw::FocusState },
    { "hover", Fw::HoverState },
    { "pressed", Fw::PressedState },
    { "disabled", Fw::DisabledState },
    { "checked", Fw::CheckedState },
    { "on", Fw::OnState },
    { "first", Fw::FirstState },
    { "middle", Fw::MiddleState },
    { "last", Fw::LastState },
    { "alternate", Fw::AlternateState },
    { "dragging", Fw::DraggingState },
    { "hidden", Fw::HiddenState },
};

// Only ASCII letters change: the words are ASCII and the program never switches locale.
void lowerAscii(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

// Only the space character goes: a tab between two words keeps them apart, so the text names
// nothing.
void removeSpaces(std::string& text) { text.erase(std::remove(text.begin(), text.end(), ' '), text.end()); }

// The comparison is exact, so the text must already be lower case. Empty text equals no row and
// gives the fallback.
template <typename T, size_t N> T lookup(const Word<T> (&table)[N], const std::string& text, T fallback)
{
    for (const Word<T>& entry : table) {
        if (entry.word == text)
            return entry.value;
    }
    return fallback;
}

} // namespace

namespace Fw {

AlignmentFlag translateAlignment(std::string text)
{
    lowerAscii(text);
    // Inner spaces go too, so "Top Left" becomes "topleft" and is found.
    removeSpaces(text);
    return lookup(kAlignments, text, AlignNone);
}

AnchorEdge translateAnchorEdge(std::string text)
{
    lowerAscii(text);
    removeSpaces(text);
    return lookup(kAnchorEdges, text, AnchorNone);
}

int translateState(std::string text)
{
    lowerAscii(text);
    // Only the ends are trimmed here: " Hover " is found, but "ho ver" keeps its inner space and
    // gives InvalidState.
    stdext::trim(text);
    return lookup(kStates, text, static_cast<int>(InvalidState));
}

} // namespace Fw
