/*
 * Applies a parsed style node to a widget and paints what the style configured: background, border
 * and icon. parseBaseStyle handles the script entries first, then offers the children in written
 * order to one shared key table whose rows convert the entry and call a setter. A layout or
 * anchors entry that the table does not take goes to a parser of its own. Anchors are checked
 * against the parent's layout, so the parent needs its anchor layout before a child's anchors are
 * parsed. The draw methods read the stored members later and add the stored rectangles to the
 * screen position they are given.
 */
#include "framework/stdext/text.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIAnchorLayout.h"
#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UIHorizontalLayout.h"
#include "framework/ui/UITranslator.h"
#include "framework/ui/UIVerticalLayout.h"
#include "framework/ui/UIWidget.h"

#include <string_view>
#include <vector>

namespace {

using Entry = const KSMLNodePtr&;

// One to four numbers in the order top, right, bottom, left, the missing ones mirrored as in a
// box model; any other count is no value.
bool sides(Entry entry, int (&out)[4])
{
    // The count picks the case and so guards the indexing below. "4 8" yields two numbers, which
    // makes top and bottom 4, right and left 8; five numbers leave out untouched and return false.
    const std::vector<int> v = stdext::split<int>(entry->value<std::string>(), " ");
    switch (v.size()) {
    case 1:
        out[0] = out[1] = out[2] = out[3] = v[0];
        return true;
    case 2:
        out[0] = out[2] = v[0];
        out[1] = out[3] = v[1];
        return true;
    // Here the left side is the missing one and copies the right: "1 2 3" means top 1, right 2,
    // bottom 3, left 2.
    case 3:
        out[0] = v[0];
        out[1] = out[3] = v[1];
        out[2] = v[2];
        return true;
    case 4:
        for (size_t i = 0; i < 4; ++i)
            out[i] = v[i];
        return true;
    default:
        return false;
    }
}

// Calls the setters by index in the order sides() fills in, so the array passed must list top,
// right, bottom, left. An entry with an unusable count of numbers leaves the widget as it was,
// whereas border throws in that case.
void setSides(UIWidget& w, Entry entry, void (UIWidget::*const (&setters)[4])(int))
{
    int values[4];
    if (sides(entry, values)) {
        for (size_t i = 0; i < 4; ++i) {
            // Through a local: GCC 12's UBSan misreads a call straight through an element of a
            // referenced array of member pointers as an index out of bounds.
            const auto setter = setters[i];
            (w.*setter)(values[i]);
        }
    }
}

// The position in these three arrays is what ties a number to its side; swapping two elements
// would send, for instance, the right margin to the bottom.
constexpr void (UIWidget::*kMarginSetters[4])(int)
    = { &UIWidget::setMarginTop, &UIWidget::setMarginRight, &UIWidget::setMarginBottom, &UIWidget::setMarginLeft };
constexpr void (UIWidget::*kPaddingSetters[4])(int)
    = { &UIWidget::setPaddingTop, &UIWidget::setPaddingRight, &UIWidget::setPaddingBottom, &UIWidget::setPaddingLeft };
constexpr void (UIWidget::*kBorderSetters[4])(int)
    = { &UIWidget::setBorderWidthTop, &UIWidget::setBorderWidthRight, &UIWidget::setBorderWidthBottom, &UIWidget::setBorderWidthLeft };

// A percentage of the parent's width, truncated; "height-percent" takes the width as well, which
// the styles in use were written against.
int percentOfParentWidth(const UIWidget& w, Entry entry) { return w.getParent()->getWidth() * entry->value<int>() / 100; }

// Expects exactly two parts, as in "2 #ff0000": the first becomes the width of the four sides, the
// second their colour. A colour written with a space inside would make a third part and throw.
void border(UIWidget& w, Entry entry)
{
    const std::vector<std::string> parts = stdext::split(entry->value<std::string>(), " ");
    if (parts.size() != 2)
        throw KSMLException(*entry, "border param must have its width followed by its color");
    w.setBorderWidth(stdext::castOrThrow<int>(parts[0]));
    w.setBorderColor(stdext::castOrThrow<Color>(parts[1]));
}

// Takes the text by value because lowering and trimming edit it in place: " First " ends up as
// "first". A word other than first or last means no auto focus and is not an error.
Fw::AutoFocusPolicy autoFocusPolicy(std::string text)
{
    stdext::tolower(text);
    stdext::trim(text);
    return text == "first" ? Fw::AutoFocusFirst : text == "last" ? Fw::AutoFocusLast : Fw::AutoFocusNone;
}

// Maps a style key to the code that applies it. The table is a function-local static, built on the
// first call and then shared by all widgets, so a row must not keep state about one widget; the
// target comes in as an argument.
const KSMLKeyTable<UIWidget>& baseKeys()
{
    // Two pairs of keys are synonyms, background with background-color and icon with icon-source,
    // so a change to one row of a pair needs the same change in the other.
    static const KSMLKeyTable<UIWidget> keys {
        { "color", [](UIWidget& w, Entry e) { w.setColor(e->value<Color>()); } },
        { "x", [](UIWidget& w, Entry e) { w.setX(e->value<int>()); } },
        { "y", [](UIWidget& w, Entry e) { w.setY(e->value<int>()); } },
        { "pos", [](UIWidget& w, Entry e) { w.setPosition(e->value<Point>()); } },
        { "width", [](UIWidget& w, Entry e) { w.setWidth(e->value<int>()); } },
        { "width-percent",
            [](UIWidget& w, Entry e) {
                // percentOfParentWidth dereferences the parent, so a widget without one skips the
                // entry. Under a parent 250 wide, a value of 33 gives 250 * 33 / 100 = 82.
                if (w.getParent())
                    w.resize(percentOfParentWidth(w, e), w.getHeight());
            } },
        { "height", [](UIWidget& w, Entry e) { w.setHeight(e->value<int>()); } },
        { "height-percent",
            [](UIWidget& w, Entry e) {
                if (w.getParent())
                    w.resize(w.getWidth(), percentOfParentWidth(w, e));
            } },
        { "rect", [](UIWidget& w, Entry e) { w.setRect(e->value<Rect>()); } },
        { "background", [](UIWidget& w, Entry e) { w.setBackgroundColor(e->value<Color>()); } },
        { "background-color", [](UIWidget& w, Entry e) { w.setBackgroundColor(e->value<Color>()); } },
        { "background-offset-x", [](UIWidget& w, Entry e) { w.setBackgroundOffsetX(e->value<int>()); } },
        { "background-offset-y", [](UIWidget& w, Entry e) { w.setBackgroundOffsetY(e->value<int>()); } },
        { "background-offset", [](UIWidget& w, Entry e) { w.setBackgroundOffset(e->value<Point>()); } },
        { "background-width", [](UIWidget& w, Entry e) { w.setBackgroundWidth(e->value<int>()); } },
        { "background-height", [](UIWidget& w, Entry e) { w.setBackgroundHeight(e->value<int>()); } },
        { "background-size", [](UIWidget& w, Entry e) { w.setBackgroundSize(e->value<Size>()); } },
        { "background-rect", [](UIWidget& w, Entry e) { w.setBackgroundRect(e->value<Rect>()); } },
        { "icon", [](UIWidget& w, Entry e) { w.setIcon(stdext::resolve_path(e->value<std::string>(), e->source())); } },
        { "icon-source", [](UIWidget& w, Entry e) { w.setIcon(stdext::resolve_path(e->value<std::string>(), e->source())); } },
        { "icon-color", [](UIWidget& w, Entry e) { w.setIconColor(e->value<Color>()); } },
        { "icon-offset-x", [](UIWidget& w, Entry e) { w.setIconOffsetX(e->value<int>()); } },
        { "icon-offset-y", [](UIWidget& w, Entry e) { w.setIconOffsetY(e->value<int>()); } },
        { "icon-offset", [](UIWidget& w, Entry e) { w.setIconOffset(e->value<Point>()); } },
        { "icon-width", [](UIWidget& w, Entry e) { w.setIconWidth(e->value<int>()); } },
        { "icon-height", [](UIWidget& w, Entry e) { w.setIconHeight(e->value<int>()); } },
        { "icon-size", [](UIWidget& w, Entry e) { w.setIconSize(e->value<Size>()); } },
        { "icon-rect", [](UIWidget& w, Entry e) { w.setIconRect(e->value<Rect>()); } },
        { "icon-clip", [](UIWidget& w, Entry e) { w.setIconClip(e->value<Rect>()); } },
        { "icon-align", [](UIWidget& w, Entry e) { w.setIconAlign(Fw::translateAlignment(e->value<std::string>())); } },
        { "opacity", [](UIWidget& w, Entry e) { w.setOpacity(e->value<float>()); } },
        { "rotation", [](UIWidget& w, Entry e) { w.setRotation(e->value<float>()); } },
        { "enabled", [](UIWidget& w, Entry e) { w.setEnabled(e->value<bool>()); } },
        { "visible", [](UIWidget& w, Entry e) { w.setVisible(e->value<bool>()); } },
        { "checked", [](UIWidget& w, Entry e) { w.setChecked(e->value<bool>()); } },
        { "draggable", [](UIWidget& w, Entry e) { w.setDraggable(e->value<bool>()); } },
        { "on", [](UIWidget& w, Entry e) { w.setOn(e->value<bool>()); } },
        { "focusable", [](UIWidget& w, Entry e) { w.setFocusable(e->value<bool>()); } },
        { "auto-focus", [](UIWidget& w, Entry e) { w.setAutoFocusPolicy(autoFocusPolicy(e->value<std::string>())); } },
        { "phantom", [](UIWidget& w, Entry e) { w.setPhantom(e->value<bool>()); } },
        { "draw-outside", [](UIWidget& w, Entry e) { w.setDrawOutside(e->value<bool>()); } },
        { "size", [](UIWidget& w, Entry e) { w.setSize(e->value<Size>()); } },
        { "z-index", [](UIWidget& w, Entry e) { w.setZIndex(e->value<int>()); } },
        { "fixed-size", [](UIWidget& w, Entry e) { w.setFixedSize(e->value<bool>()); } },
        { "clipping", [](UIWidget& w, Entry e) { w.setClipping(e->value<bool>()); } },
        { "border", &border },
        { "border-width", [](UIWidget& w, Entry e) { setSides(w, e, kBorderSetters); } },
        { "border-width-top", [](UIWidget& w, Entry e) { w.setBorderWidthTop(e->value<int>()); } },
        { "border-width-right", [](UIWidget& w, Entry e) { w.setBorderWidthRight(e->value<int>()); } },
        { "border-width-bottom", [](UIWidget& w, Entry e) { w.setBorderWidthBottom(e->value<int>()); } },
        { "border-width-left", [](UIWidget& w, Entry e) { w.setBorderWidthLeft(e->value<int>()); } },
        { "border-color", [](UIWidget& w, Entry e) { w.setBorderColor(e->value<Color>()); } },
        { "border-color-top", [](UIWidget& w, Entry e) { w.setBorderColorTop(e->value<Color>()); } },
        { "border-color-right", [](UIWidget& w, Entry e) { w.setBorderColorRight(e->value<Color>()); } },
        { "border-color-bottom", [](UIWidget& w, Entry e) { w.setBorderColorBottom(e->value<Color>()); } },
        { "border-color-left", [](UIWidget& w, Entry e) { w.setBorderColorLeft(e->value<Color>()); } },
        { "margin-top", [](UIWidget& w, Entry e) { w.setMarginTop(e->value<int>()); } },
        { "margin-right", [](UIWidget& w, Entry e) { w.setMarginRight(e->value<int>()); } },
        { "margin-bottom", [](UIWidget& w, Entry e) { w.setMarginBottom(e->value<int>()); } },
        { "margin-left", [](UIWidget& w, Entry e) { w.setMarginLeft(e->value<int>()); } },
        { "margin", [](UIWidget& w, Entry e) { setSides(w, e, kMarginSetters); } },
        { "always-colorize", [](UIWidget& w, Entry e) { w.setAlwaysColorize(e->value<bool>()); } },
        { "padding-top", [](UIWidget& w, Entry e) { w.setPaddingTop(e->value<int>()); } },
        { "padding-right", [](UIWidget& w, Entry e) { w.setPaddingRight(e->value<int>()); } },
        { "padding-bottom", [](UIWidget& w, Entry e) { w.setPaddingBottom(e->value<int>()); } },
        { "padding-left", [](UIWidget& w, Entry e) { w.setPaddingLeft(e->value<int>()); } },
        { "padding", [](UIWidget& w, Entry e) { setSides(w, e, kPaddingSetters); } },
        { "layout-reversed",
            [](UIWidget& w, Entry e) {
                // static_pointer_cast checks nothing, so isUIBoxLayout() has to hold first; with
                // another layout, or none, the key has no effect. It acts on the layout the widget
                // has at this moment, and a later layout entry that names a type replaces that
                // layout along with its direction.
                if (w.getLayout() && w.getLayout()->isUIBoxLayout())
                    stdext::static_pointer_cast<UIBoxLayout>(w.getLayout())->setLayoutReversed(e->value<bool>());
            } },
    };
    return keys;
}

// One layout type a style can name. The name is compared exactly, case included, and reversed is
// read just for box layouts, as the default direction, so it means nothing in the grid and anchor
// rows.
struct LayoutType {
    std::string_view name;
    // Returns a bare new object that nothing owns yet; the caller must hand it to a UILayoutPtr at
    // once, as parseLayoutStyle does.
    UILayout* (*make)(const UIWidgetPtr& parent);
    bool reversed;
};

// A box and its Reverse twin build the same class and differ in the flag alone. The lambdas must
// stay without captures, since otherwise they would not convert to the plain function pointer in
// make.
constexpr LayoutType kLayoutTypes[] = {
    { "horizontalBox", [](const UIWidgetPtr& p) -> UILayout* { return new UIHorizontalLayout(p); }, false },
    { "horizontalBoxReverse", [](const UIWidgetPtr& p) -> UILayout* { return new UIHorizontalLayout(p); }, true },
    { "verticalBox", [](const UIWidgetPtr& p) -> UILayout* { return new UIVerticalLayout(p); }, false },
    { "verticalBoxReverse", [](const UIWidgetPtr& p) -> UILayout* { return new UIVerticalLayout(p); }, true },
    { "grid", [](const UIWidgetPtr& p) -> UILayout* { return new UIGridLayout(p); }, false },
    { "anchor", [](const UIWidgetPtr& p) -> UILayout* { return new UIAnchorLayout(p); }, false },
};

} // namespace

void UIWidget::setBackgroundSize(const Size& size)
{
    setBackgroundWidth(size.width());
    setBackgroundHeight(size.height());
}

void UIWidget::setIconSize(const Size& size)
{
    setIconWidth(size.width());
    setIconHeight(size.height());
}

// Replaces the four sides together and updates the layout once at the end. Widths set for single
// sides before this call are lost.
void UIWidget::setBorderWidth(int width)
{
    m_borderWidth = Sides { width, width, width, width };
    updateLayout();
}

void UIWidget::setBorderColor(const Color& color)
{
    for (Color& side : m_borderColor)
        side = color;
    updateLayout();
}

// Entries take effect in the order they are written, so a later one wins over an earlier one for
// the same member: "margin-top" 5 followed by "margin" 2 leaves the top at 2, while the reverse
// order leaves it at 5.
void UIWidget::parseBaseStyle(const KSMLNodePtr& styleNode)
{
    parseScriptEntries(styleNode);
    const KSMLKeyTable<UIWidget>& keys = baseKeys();
    for (const KSMLNodePtr& entry : styleNode->children()) {
        // A true result means the entry is done with. The two tests below therefore see just the
        // tags the table did not take, and a tag that matches neither is passed over without an
        // error.
        if (keys.applyChild(*this, entry))
            continue;
        if (entry->tag() == "layout")
            parseLayoutStyle(entry);
        else if (entry->tag().starts_with("anchors."))
            parseAnchorStyle(entry);
    }
}

// The type may stand as the node's own value or, when that is empty, in a "type" child. With
// neither, no layout is created and the node's children restyle the one the widget already has.
void UIWidget::parseLayoutStyle(const KSMLNodePtr& layoutNode)
{
    std::string type = layoutNode->value<std::string>();
    if (type.empty()) {
        if (const KSMLNodePtr typeNode = layoutNode->findChild("type"))
            type = typeNode->value<std::string>();
    }
    if (!type.empty()) {
        const LayoutType* found = nullptr;
        // No break is needed, as the names in the table are distinct and at most one row can
        // match.
        for (const LayoutType& candidate : kLayoutTypes) {
            if (candidate.name == type)
                found = &candidate;
        }
        // Thrown before a layout is created or installed, so after an unknown name the widget
        // still has its previous layout.
        if (!found)
            throw KSMLException(*layoutNode, "cannot determine layout type");
        const UILayoutPtr layout(found->make(self()));
        if (layout->isUIBoxLayout()) {
            const UIBoxLayoutPtr box = stdext::static_pointer_cast<UIBoxLayout>(layout);
            // An explicit flag overrides the direction implied by the type name, and
            // "layout-reversed" is preferred to "reversed". So verticalBoxReverse with "reversed"
            // set to false ends up not reversed, and with neither child it is reversed.
            KSMLNodePtr reversed = layoutNode->findChild("layout-reversed");
            if (!reversed)
                reversed = layoutNode->findChild("reversed");
            box->setLayoutReversed(reversed ? reversed->value<bool>() : found->reversed);
        }
        // Installed once its direction is set, and ahead of the children below, so that their
        // settings go to the new layout and not to the one it replaces.
        setLayout(layout);
    }
    // Children with no layout to take them (no type on a widget without a layout) are ignored.
    if (layoutNode->hasChildren() && m_layout)
        m_layout->applyStyle(layoutNode);
}

// Turns one anchors entry into a change of this widget's anchors. The word after the prefix is
// either a shorthand such as fill, which gets the value as it stands, or an edge, whose value is
// "none" or a target and its edge. "anchors.top" with "parent.bottom" gives the word "top" and the
// parts "parent" and "bottom".
void UIWidget::parseAnchorStyle(const KSMLNodePtr& entry)
{
    // Without a parent there is no layout to hold the anchor. That is an error while
    // m_firstOnStyle is set; otherwise the entry is skipped.
    if (!m_parent) {
        if (m_firstOnStyle)
            throw KSMLException(*entry, "cannot create anchor, there is no parent widget!");
        return;
    }
    if (!m_parent->m_layout || !m_parent->m_layout->isUIAnchorLayout())
        throw KSMLException(*entry, "cannot create anchor, the parent widget doesn't use anchor layout!");

    // parseBaseStyle calls this for tags that start with the prefix, so dropping its eight
    // characters stays within the string: "anchors.fill" leaves "fill".
    const std::string word = entry->tag().substr(std::string_view("anchors.").size());
    const std::string value = entry->value<std::string>();
    using Whole = void (UIWidget::*)(const std::string&);
    // These words set several edges in one call or name no single edge, so they have to be matched
    // before the word is translated as an edge. A new shorthand needs just a row here, provided
    // its method takes the value as a string.
    static const std::pair<std::string_view, Whole> kWhole[]
        = { { "fill", &UIWidget::fill }, { "centerIn", &UIWidget::centerIn }, { "fillHorizontally", &UIWidget::fillHorizontally } };
    for (const auto& [name, apply] : kWhole) {
        if (word == name) {
            (this->*apply)(value);
            return;
        }
    }

    const Fw::AnchorEdge anchoredEdge = Fw::translateAnchorEdge(word);
    // Must come before the split, because "none" has no dot and would fail the check for two
    // parts. It lets a later style drop an anchor that an earlier one set.
    if (value == "none") {
        removeAnchor(anchoredEdge);
        return;
    }
    // The dot separates target and edge, so a target name cannot contain one: "a.b.top" makes
    // three parts and throws.
    const std::vector<std::string> parts = stdext::split(value, ".");
    if (parts.size() != 2)
        throw KSMLException(*entry, "invalid anchor description");
    const Fw::AnchorEdge hookedEdge = Fw::translateAnchorEdge(parts[1]);
    if (anchoredEdge == Fw::AnchorNone)
        throw KSMLException(*entry, "invalid anchor edge");
    if (hookedEdge == Fw::AnchorNone)
        throw KSMLException(*entry, "invalid anchor target edge");
    // The target is passed on by name and is not looked up in this method, so a name that matches
    // no widget raises no error here.
    addAnchor(anchoredEdge, parts[0], hookedEdge);
}

void UIWidget::drawBackground(const Rect& screenCoords)
{
    // drawSelf already leaves out alpha values up to 0.003; this test covers a fully clear colour
    // for other callers.
    if (m_backgroundColor.a() <= 0.0f)
        return;
    // While m_backgroundRect is not valid, just its top-left counts, as a shift of the whole
    // screen rectangle. A valid one sets the extent too: with the widget at 100,100 and a
    // background rectangle from 10,5 to 29,14, the fill runs from 110,105 to 129,114.
    Rect drawn(screenCoords.topLeft() + m_backgroundRect.topLeft(), screenCoords.bottomRight() + m_backgroundRect.topLeft());
    if (m_backgroundRect.isValid())
        drawn = Rect(screenCoords.topLeft() + m_backgroundRect.topLeft(), screenCoords.topLeft() + m_backgroundRect.bottomRight());
    g_painter->setColor(m_backgroundColor);
    g_painter->drawFilledRect(drawn);
}

// The strips lie inside the widget's rectangle. Its corners are inclusive, hence the ones added
// and subtracted: a top width of 2 on a rectangle starting at row 10 covers rows 10 and 11, and a
// bottom width of 3 on one ending at row 50 covers 48 to 50.
void UIWidget::drawBorder(const Rect& screenCoords)
{
    const Rect& r = screenCoords;
    // Top, right, bottom, left; the strips overlap at the corners.
    const std::pair<int, Rect> strips[] = {
        { m_borderWidth.top, Rect(r.topLeft(), Point(r.right(), r.top() + m_borderWidth.top - 1)) },
        { m_borderWidth.right, Rect(Point(r.right() - m_borderWidth.right + 1, r.top()), r.bottomRight()) },
        { m_borderWidth.bottom, Rect(Point(r.left(), r.bottom() - m_borderWidth.bottom + 1), r.bottomRight()) },
        { m_borderWidth.left, Rect(r.topLeft(), Point(r.left() + m_borderWidth.left - 1, r.bottom())) },
    };
    // The index also picks the colour, so m_borderColor must keep the order of the strips. Later
    // strips paint over earlier ones, which gives the left colour both of its corners and the top
    // colour neither when the four sides are drawn opaque.
    for (size_t side = 0; side < 4; ++side) {
        // A width of zero would produce a strip that ends one pixel before it starts.
        if (strips[side].first <= 0)
            continue;
        g_painter->setColor(m_borderColor[side]);
        g_painter->drawFilledRect(strips[side].second);
    }
}

// An empty name removes the icon. The clip and the icon rectangle are fitted to the texture just
// while no valid clip is set, so a second icon of another size keeps the first one's clip until
// resetIconClip is called. Once m_iconRect is valid, drawIcon places the icon by it and does not
// consult m_iconAlign.
void UIWidget::setIcon(const std::string& iconFile)
{
    m_icon = iconFile.empty() ? nullptr : g_textures.getTexture(iconFile);
    if (m_icon && !m_iconClipRect.isValid()) {
        m_iconClipRect = Rect(Point(0, 0), m_icon->getSize());
        m_iconRect = m_iconClipRect;
    }
}

// Refits the clip to the present texture but leaves m_iconRect alone, so the destination on the
// widget can stay the same while the part of the texture shown changes.
void UIWidget::resetIconClip() { m_iconClipRect = m_icon ? Rect(Point(0, 0), m_icon->getSize()) : Rect(); }

void UIWidget::drawIcon(const Rect& screenCoords)
{
    if (!m_icon)
        return;
    Rect dest;
    if (m_iconRect.isValid()) {
        dest = Rect(screenCoords.topLeft() + m_iconRect.topLeft(), screenCoords.topLeft() + m_iconRect.bottomRight());
    } else {
        // The clip's extent (one less than its size on each axis), centred or aligned.
        const int cw = m_iconClipRect.right() - m_iconClipRect.left();
        const int ch = m_iconClipRect.bottom() - m_iconClipRect.top();
        const Rect& s = screenCoords;
        // A widget from 100 to 199 with a clip 16 pixels wide has cw 15, so midX is 149 - 7 = 142
        // and the icon covers 142 to 157.
        const int midX = (s.left() + s.right()) / 2 - cw / 2;
        const int midY = (s.top() + s.bottom()) / 2 - ch / 2;
        struct Placement {
            Fw::AlignmentFlag align;
            int x;
            int y;
        };
        // The right and bottom rows subtract the extent and not the size, because right() and
        // bottom() are themselves covered pixels: 199 - 15 = 184, and 184 to 199 is 16 pixels.
        const Placement placements[] = {
            { Fw::AlignNone, midX, midY },
            { Fw::AlignCenter, midX, midY },
            { Fw::AlignTopLeft, s.left(), s.top() },
            { Fw::AlignTopRight, s.right() - cw, s.top() },
            { Fw::AlignBottomLeft, s.left(), s.bottom() - ch },
            { Fw::AlignBottomRight, s.right() - cw, s.bottom() - ch },
            { Fw::AlignTopCenter, midX, s.top() },
            { Fw::AlignBottomCenter, midX, s.bottom() - ch },
            { Fw::AlignLeftCenter, s.left(), midY },
            { Fw::AlignRightCenter, s.right() - cw, midY },
        };
        Point topLeft;
        for (const Placement& p : placements) {
            if (p.align == m_iconAlign)
                topLeft = Point(p.x, p.y);
        }
        dest = Rect(topLeft, topLeft + Point(cw, ch));
    }
    // Both corners move by the same amount, so the offset shifts the icon without scaling it,
    // whichever branch placed it.
    dest = Rect(dest.topLeft() + m_iconOffset, dest.bottomRight() + m_iconOffset);
    g_painter->setColor(m_iconColor);
    g_painter->drawTexturedRect(dest, m_icon, m_iconClipRect);
}
