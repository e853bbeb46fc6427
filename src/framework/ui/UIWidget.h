#pragma once

#include "framework/const.h"
#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/declarations.h"
#include "framework/ui/declarations.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BitmapFont;
class TtfFont;
using BitmapFontPtr = stdext::shared_object_ptr<BitmapFont>;
using TtfFontPtr = stdext::shared_object_ptr<TtfFont>;

// The base of every widget: a node of the widget tree with a rectangle, a layout that places its
// children, thirteen states, a focus chain and a table of script fields that receive its events.
// Main thread only. The implementation is spread by concern: the tree and its lifecycle here
// (UIWidget.cpp), geometry and drawing (UIWidgetGeometry.cpp), states, focus and input events
// (UIWidgetStates.cpp), mouse propagation (UIWidgetMouse.cpp), style application
// (UIWidgetStyle.cpp), the image (UIWidgetImage.cpp), the text and its brace markup
// (UIWidgetText.cpp, UIWidgetRichText.cpp) and scaling (UIWidgetScale.cpp).
class UIWidget : public LuaObject {
public:
    UIWidget();
    ~UIWidget() override;

    // The virtual operations keep this order; subclasses add theirs after the last one.
    virtual void draw(const Rect& visibleRect, Fw::DrawPane drawPane);
    virtual void drawSelf(Fw::DrawPane drawPane);
    virtual void drawChildren(const Rect& visibleRect, Fw::DrawPane drawPane);
    virtual void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode);
    virtual void onGeometryChange(const Rect& oldRect, const Rect& newRect);
    virtual void onLayoutUpdate();
    virtual void onFocusChange(bool focused, Fw::FocusReason reason);
    virtual void onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild, Fw::FocusReason reason);
    virtual void onHoverChange(bool hovered);
    virtual void onPressedChange(bool pressed);
    virtual void onVisibilityChange(bool visible);
    virtual bool onDragEnter(const Point& mousePos);
    virtual bool onDragLeave(const UIWidgetPtr& droppedWidget, const Point& mousePos);
    virtual bool onDragMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onPressMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onDrop(const UIWidgetPtr& draggedWidget, const Point& mousePos);
    virtual bool onKeyText(const std::string& keyText);
    virtual bool onKeyDown(int keyCode, int keyboardModifiers);
    virtual bool onKeyPress(int keyCode, int keyboardModifiers, int autoRepeatTicks);
    virtual bool onMouseButtonDown(const std::string& buttonName);
    virtual bool onKeyUp(int keyCode, int keyboardModifiers);
    virtual bool onMousePress(const Point& mousePos, int button);
    virtual bool onMouseRelease(const Point& mousePos, int button);
    virtual bool onMouseMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onMouseWheel(const Point& mousePos, int direction);
    virtual bool onClick(const Point& mousePos);
    virtual bool onDoubleClick(const Point& mousePos);
    virtual void updateText();
    virtual void onTextChange(const std::string& text, const std::string& oldText);
    virtual void onFontChange(const std::string& font);

    // Identity and tree.
    const std::string& getId() const { return m_id; }
    void setId(const std::string& id);
    void addChild(const UIWidgetPtr& child);
    void insertChild(int index, const UIWidgetPtr& child);
    void removeChild(UIWidgetPtr child);
    void setParent(const UIWidgetPtr& parent);
    UIWidgetPtr getParent() const { return m_parent; }
    UIWidgetPtr getRootParent();
    const UIWidgetList& getChildren() const { return m_children; }
    int getChildCount() const { return static_cast<int>(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    bool hasChild(const UIWidgetPtr& child) const;
    int getChildIndex(const UIWidgetPtr& child) const;
    UIWidgetPtr getFirstChild() const;
    UIWidgetPtr getLastChild() const;
    UIWidgetPtr getChildAfter(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getChildBefore(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getChildByIndex(int index) const;
    UIWidgetPtr getChildById(const std::string& id) const;
    UIWidgetPtr recursiveGetChildById(const std::string& id) const;
    UIWidgetPtr backwardsGetWidgetById(const std::string& id) const;
    UIWidgetPtr getChildByPos(const Point& pos) const;
    UIWidgetPtr recursiveGetChildByPos(const Point& pos, bool wantsPhantom) const;
    UIWidgetList recursiveGetChildren() const;
    UIWidgetList recursiveGetChildrenByPos(const Point& pos) const;
    UIWidgetList recursiveGetChildrenByMarginPos(const Point& pos) const;

    void setZIndex(int zIndex);
    int getZIndex() const { return m_zIndex; }
    void lowerChild(const UIWidgetPtr& child);
    void raiseChild(const UIWidgetPtr& child);
    void moveChildToIndex(const UIWidgetPtr& child, int index);
    void lower();
    void raise();
    void lockChild(const UIWidgetPtr& child);
    void unlockChild(const UIWidgetPtr& child);
    bool isChildLocked(const UIWidgetPtr& child) const;
    void lock();
    void unlock();

    void setLayout(const UILayoutPtr& layout);
    const UILayoutPtr& getLayout() const { return m_layout; }

    // Anchors live in the parent's anchor layout.
    void addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge);
    void removeAnchor(Fw::AnchorEdge anchoredEdge);
    void centerIn(const std::string& hookedWidgetId);
    void fill(const std::string& hookedWidgetId);
    void fillHorizontally(const std::string& hookedWidgetId);
    void breakAnchors();
    UIAnchorLayoutPtr getAnchoredLayout() const;
    bool isAnchored() const;

    void destroy();
    void destroyChildren();
    bool isDestroyed() const { return m_destroyed; }

    // Geometry (UIWidgetGeometry.cpp).
    bool setRect(const Rect& rect);
    void move(int x, int y);
    void setPosition(const Point& pos) { move(pos.x, pos.y); }
    void setX(int x) { move(x, m_rect.y()); }
    void setY(int y) { move(m_rect.x(), y); }
    void resize(int width, int height, bool markScalingDirty = false);
    void setWidth(int width);
    void setHeight(int height) { resize(m_rect.width(), height, false); }
    void setSize(const Size& size, bool markScalingDirty = false) { resize(size.width(), size.height(), markScalingDirty); }
    void setWidthOrig(int width) { resize(width, getOrigHeight(), false); }
    void setHeightOrig(int height) { resize(getOrigWidth(), height, false); }
    int getOrigWidth() const { return (m_origSaved ? m_origRect : m_rect).width(); }
    int getOrigHeight() const { return (m_origSaved ? m_origRect : m_rect).height(); }
    const Rect& getRect() const { return m_rect; }
    Point getPosition() const { return m_rect.topLeft(); }
    int getX() const { return m_rect.x(); }
    int getY() const { return m_rect.y(); }
    Size getSize() const { return m_rect.size(); }
    int getWidth() const { return m_rect.width(); }
    int getHeight() const { return m_rect.height(); }
    void bindRectToParent();
    Rect getChildrenRect() const;
    Rect getMarginRect() const;
    Rect getPaddingRect() const;
    bool containsPoint(const Point& point) const;
    bool containsMarginPoint(const Point& point) const;
    bool containsPaddingPoint(const Point& point) const;

    void setMargin(int margin);
    void setMarginHorizontal(int margin);
    void setMarginVertical(int margin);
    void setMarginTop(int margin);
    void setMarginRight(int margin);
    void setMarginBottom(int margin);
    void setMarginLeft(int margin);
    void setPadding(int padding);
    void setPaddingHorizontal(int padding);
    void setPaddingVertical(int padding);
    void setPaddingTop(int padding);
    void setPaddingRight(int padding);
    void setPaddingBottom(int padding);
    void setPaddingLeft(int padding);
    int getMarginTop() const { return m_margin.top; }
    int getMarginRight() const { return m_margin.right; }
    int getMarginBottom() const { return m_margin.bottom; }
    int getMarginLeft() const { return m_margin.left; }
    int getPaddingTop() const { return m_padding.top; }
    int getPaddingRight() const { return m_padding.right; }
    int getPaddingBottom() const { return m_padding.bottom; }
    int getPaddingLeft() const { return m_padding.left; }

    void updateLayout();
    void updateParentLayout();
    void setFixedSize(bool fixed);
    bool isFixedSize() const { return m_fixedSize; }
    void setVirtualOffset(const Point& offset);
    const Point& getVirtualOffset() const { return m_virtualOffset; }
    void setOffset(const Point& offset) { m_offset = offset; }
    const Point& getOffset() const { return m_offset; }
    void setRotation(float degrees) { m_rotation = degrees; }
    float getRotation() const { return m_rotation; }
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    void setClipping(bool clipping) { m_clipping = clipping; }
    bool isClipping() const { return m_clipping; }
    void setDrawOutside(bool drawOutside) { m_drawOutside = drawOutside; }
    bool isDrawOutside() const { return m_drawOutside; }
    // The text part's alignment; box layouts also place fixed-size children by it.
    void setTextAlign(Fw::AlignmentFlag align);
    Fw::AlignmentFlag getTextAlign() const { return m_textAlign; }

    // Text (UIWidgetText.cpp) and its brace markup (UIWidgetRichText.cpp). One text per widget,
    // drawn with a bitmap font or a TrueType font at a pixel size; its glyph quads and layers are
    // cached until the text, a font, a colour, the outline, the shadow or the text area changes.
    // A segment of marked-up text: its own colour, font, size, outline and shadow.
    struct TextSegment {
        std::string text;
        // Empty: the widget's font.
        std::string font;
        // Transparent: the widget's colour.
        Color color { 1.0f, 1.0f, 1.0f, 1.0f };
        // TrueType pixel size; 0 the widget's, -1 for text outside braces.
        int32_t size = 0;
        bool ttf = false;
        int32_t outlineWidth = 0;
        Point shadowOffset;
        Color outlineColor { 0.0f, 0.0f, 0.0f, 1.0f };
        Color shadowColor { 0.0f, 0.0f, 0.0f, 128.0f / 255.0f };
    };
    // One colour drawn over the glyph texture: a shadow, one step of an outline ring, or the text.
    struct TextLayer {
        Color color;
        TexturePtr texture;
        CoordsBuffer coords;
    };

    // Markup is parsed when parseMarkup is set or the widget always colorizes; without it braces
    // are plain text, so outside text reaches markup only where a style or a script asks for it.
    void setText(std::string text, bool dontFireLuaCall = false, bool parseMarkup = false);
    void clearText() { setText(std::string(), false, true); }
    // A log view's line: added at the end of the text as plain text, after a line end when the
    // text is not empty, and the oldest lines past maxLines (none when 0 or less) dropped. What
    // is laid out already stays: only the new line is wrapped and the dropped lines' part of the
    // drawn text goes, so a widget of many lines pays for the one it gets. No text-change event
    // fires. A widget that lays its text out otherwise (a text edit, markup, auto-resize) takes
    // the whole new text as setText does.
    void appendTextLine(std::string line, int maxLines = 0);
    const std::string& getText() const { return m_text; }
    const std::string& getDrawText() const { return m_drawText; }
    void setTextOffset(const Point& offset);
    const Point& getTextOffset() const { return m_textOffset; }
    void setTextWrap(bool wrap);
    bool getTextWrap() const { return m_textWrap; }
    void setTextAutoResize(bool autoResize);
    void setTextHorizontalAutoResize(bool autoResize);
    void setTextVerticalAutoResize(bool autoResize);
    bool isTextHorizontalAutoResize() const { return m_textHorizontalAutoResize; }
    bool isTextVerticalAutoResize() const { return m_textVerticalAutoResize; }
    void setTextOnlyUpperCase(bool onlyUpperCase);
    bool isTextOnlyUpperCase() const { return m_textOnlyUpperCase; }
    void setTextOutlineWidth(int width);
    int getTextOutlineWidth() const { return m_textOutlineWidth; }
    void setTextOutlineColor(const Color& color);
    const Color& getTextOutlineColor() const { return m_textOutlineColor; }
    void setTextShadowOffset(const Point& offset);
    const Point& getTextShadowOffset() const { return m_textShadowOffset; }
    void setTextShadowColor(const Color& color);
    const Color& getTextShadowColor() const { return m_textShadowColor; }
    // By name through the font manager (its default font for an unknown name), then
    // "onFontChange".
    void setFont(const std::string& fontName);
    // The bitmap font itself, with no look-up and no callback: the scaling pass steps down the
    // smaller chain through it.
    void setBitmapFont(const BitmapFontPtr& font);
    const BitmapFontPtr& getBitmapFont() const { return m_font; }
    std::string getFont() const;
    // An empty name goes back to the bitmap font; an unknown one changes nothing.
    void setTtfFont(const std::string& fontName);
    const TtfFontPtr& getTtfFont() const { return m_ttfFont; }
    void setTtfFontSize(int size);
    int getTtfFontSize() const { return m_ttfFontSize; }
    bool isDrawingTtf() const { return m_useTtfFont && m_ttfFont; }
    // The size of the drawn text laid out top-left in the drawing font.
    Size getTextSize();
    void resizeToText();
    void drawText(const Rect& screenCoords);
    const std::vector<TextSegment>& getTextSegments() const { return m_textSegments; }
    const std::vector<TextSegment>& getRichTextLines() const { return m_richTextLines; }
    const std::vector<TextLayer>& getTextLayers() const { return m_textLayers; }
    // The segments of marked-up text; none for a text without a brace group.
    std::vector<TextSegment> setColoredText(const std::string& text) const;
    void layoutRichText();

    // States, flags and focus (UIWidgetStates.cpp).
    void updateState(int state);
    void updateStates();
    void updateChildrenIndexStates();
    bool hasState(int state) const { return (m_states & static_cast<uint32_t>(state)) != 0; }
    uint32_t getStates() const { return m_states; }
    bool isActive() const { return hasState(Fw::ActiveState); }
    bool isFocused() const { return hasState(Fw::FocusState); }
    bool isHovered() const { return hasState(Fw::HoverState); }
    bool isPressed() const { return hasState(Fw::PressedState); }
    bool isDisabled() const { return hasState(Fw::DisabledState); }
    bool isChecked() const { return hasState(Fw::CheckedState); }
    bool isOn() const { return hasState(Fw::OnState); }
    bool isFirst() const { return hasState(Fw::FirstState); }
    bool isMiddle() const { return hasState(Fw::MiddleState); }
    bool isLast() const { return hasState(Fw::LastState); }
    bool isAlternate() const { return hasState(Fw::AlternateState); }
    bool isDragging() const { return hasState(Fw::DraggingState); }
    bool isHidden() const { return hasState(Fw::HiddenState); }
    bool isEnabled() const { return !isDisabled(); }
    bool isVisible() const { return !isHidden(); }

    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    bool isExplicitlyEnabled() const { return m_enabled; }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isExplicitlyVisible() const { return m_visible; }
    void setOn(bool on);
    void setChecked(bool checked);
    void setPhantom(bool phantom) { m_phantom = phantom; }
    bool isPhantom() const { return m_phantom; }
    void setDraggable(bool draggable) { m_draggable = draggable; }
    bool isDraggable() const { return m_draggable; }
    void setLootable(bool lootable) { m_lootable = lootable; }
    bool isLootable() const { return m_lootable; }

    void focusChild(const UIWidgetPtr& child, Fw::FocusReason reason);
    void focusNextChild(Fw::FocusReason reason, bool rotate = false);
    void focusPreviousChild(Fw::FocusReason reason, bool rotate = false);
    void focus();
    void recursiveFocus();
    void focusLastFocusableChild();
    UIWidgetPtr getFocusedChild() const { return m_focusedChild; }
    void setFocusable(bool focusable);
    bool isFocusable() const { return m_focusable; }
    void setLastFocusReason(Fw::FocusReason reason) { m_lastFocusReason = reason; }
    Fw::FocusReason getLastFocusReason() const { return m_lastFocusReason; }
    void setAutoFocusPolicy(Fw::AutoFocusPolicy policy) { m_autoFocusPolicy = policy; }
    Fw::AutoFocusPolicy getAutoFocusPolicy() const { return m_autoFocusPolicy; }

    void grabMouse();
    void ungrabMouse();
    void grabKeyboard();
    void ungrabKeyboard();

    bool propagateOnKeyText(const std::string& keyText);
    bool propagateOnKeyDown(int keyCode, int keyboardModifiers);
    bool propagateOnKeyPress(int keyCode, int keyboardModifiers, int autoRepeatTicks);
    bool propagateOnKeyUp(int keyCode, int keyboardModifiers);
    void setAutoRepeatDelay(int delay) { m_autoRepeatDelay = delay; }
    int getAutoRepeatDelay() const { return m_autoRepeatDelay; }
    void setKeyAutoRepeatDelay(int keyCode, int delay);
    void removeKeyAutoRepeatDelay(int keyCode);
    const Point& getLastClickPosition() const { return m_lastClickPosition; }

    // Mouse propagation (UIWidgetMouse.cpp): the collectors list the widgets under the pointer
    // for g_ui to offer the event to, innermost first; they call no handler.
    bool propagateOnMouseEvent(const Point& mousePos, UIWidgetList& widgetList);
    bool propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgetList);
    bool propagateOnMouseButtonDown(const std::string& buttonName);

    // Style (UIWidgetStyle.cpp); the state styles restyle the widget on every state change.
    void setStyle(const std::string& styleName);
    void setStyleFromNode(const KSMLNodePtr& styleNode);
    void mergeStyle(const KSMLNodePtr& styleNode);
    void applyStyle(const KSMLNodePtr& styleNode);
    void updateStyle();
    const KSMLNodePtr& getStyle() const { return m_style; }
    std::string getStyleName() const;
    bool isFirstOnStyle() const { return m_firstOnStyle; }
    bool isLoadingStyle() const { return m_loadingStyle; }

    // Base style fields (UIWidgetBaseStyle.cpp). Rectangles are relative to the widget's top-left
    // corner; a null one means the whole widget (background) or the icon's own size (icon).
    void setColor(const Color& color)
    {
        m_color = color;
        m_textMustRecache = true;
    }
    const Color& getColor() const { return m_color; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    const Color& getBackgroundColor() const { return m_backgroundColor; }
    void setBackgroundOffsetX(int x) { m_backgroundRect.setLeft(x); }
    void setBackgroundOffsetY(int y) { m_backgroundRect.setTop(y); }
    void setBackgroundOffset(const Point& pos) { m_backgroundRect.moveTo(pos); }
    void setBackgroundWidth(int width) { m_backgroundRect.setRight(m_backgroundRect.left() + width - 1); }
    void setBackgroundHeight(int height) { m_backgroundRect.setBottom(m_backgroundRect.top() + height - 1); }
    void setBackgroundSize(const Size& size);
    void setBackgroundRect(const Rect& rect) { m_backgroundRect = rect; }
    const Rect& getBackgroundRect() const { return m_backgroundRect; }
    int getBackgroundOffsetX() const { return m_backgroundRect.left(); }
    int getBackgroundOffsetY() const { return m_backgroundRect.top(); }
    Point getBackgroundOffset() const { return m_backgroundRect.topLeft(); }
    int getBackgroundWidth() const { return m_backgroundRect.width(); }
    int getBackgroundHeight() const { return m_backgroundRect.height(); }
    Size getBackgroundSize() const { return m_backgroundRect.size(); }
    void setIconColor(const Color& color) { m_iconColor = color; }
    const Color& getIconColor() const { return m_iconColor; }
    void setIconOffsetX(int x) { m_iconOffset.x = x; }
    void setIconOffsetY(int y) { m_iconOffset.y = y; }
    void setIconOffset(const Point& offset) { m_iconOffset = offset; }
    const Point& getIconOffset() const { return m_iconOffset; }
    int getIconOffsetX() const { return m_iconOffset.x; }
    int getIconOffsetY() const { return m_iconOffset.y; }
    void setIconWidth(int width) { m_iconRect.setRight(m_iconRect.left() + width - 1); }
    void setIconHeight(int height) { m_iconRect.setBottom(m_iconRect.top() + height - 1); }
    void setIconSize(const Size& size);
    void setIconRect(const Rect& rect) { m_iconRect = rect; }
    const Rect& getIconRect() const { return m_iconRect; }
    int getIconWidth() const { return m_iconRect.width(); }
    int getIconHeight() const { return m_iconRect.height(); }
    Size getIconSize() const { return m_iconRect.size(); }
    void setIconClip(const Rect& rect) { m_iconClipRect = rect; }
    const Rect& getIconClip() const { return m_iconClipRect; }
    void setIconAlign(Fw::AlignmentFlag align) { m_iconAlign = align; }
    Fw::AlignmentFlag getIconAlign() const { return m_iconAlign; }
    void setBorderWidth(int width);
    void setBorderWidthTop(int width) { m_borderWidth.top = width; }
    void setBorderWidthRight(int width) { m_borderWidth.right = width; }
    void setBorderWidthBottom(int width) { m_borderWidth.bottom = width; }
    void setBorderWidthLeft(int width) { m_borderWidth.left = width; }
    void setBorderColor(const Color& color);
    void setBorderColorTop(const Color& color) { m_borderColor[0] = color; }
    void setBorderColorRight(const Color& color) { m_borderColor[1] = color; }
    void setBorderColorBottom(const Color& color) { m_borderColor[2] = color; }
    void setBorderColorLeft(const Color& color) { m_borderColor[3] = color; }
    int getBorderTopWidth() const { return m_borderWidth.top; }
    int getBorderRightWidth() const { return m_borderWidth.right; }
    int getBorderBottomWidth() const { return m_borderWidth.bottom; }
    int getBorderLeftWidth() const { return m_borderWidth.left; }
    const Color& getBorderTopColor() const { return m_borderColor[0]; }
    const Color& getBorderRightColor() const { return m_borderColor[1]; }
    const Color& getBorderBottomColor() const { return m_borderColor[2]; }
    const Color& getBorderLeftColor() const { return m_borderColor[3]; }
    void setIcon(const std::string& iconFile);
    const TexturePtr& getIcon() const { return m_icon; }
    // The whole icon, or the null clip for a widget without one.
    void resetIconClip();
    void drawIcon(const Rect& screenCoords);
    void drawBackground(const Rect& screenCoords);
    void drawBorder(const Rect& screenCoords);
    void setAlwaysColorize(bool alwaysColorize) { m_alwaysColorize = alwaysColorize; }
    bool isAlwaysColorize() const { return m_alwaysColorize; }

    // Image (UIWidgetImage.cpp): one texture drawn into the widget, or into its image rectangle
    // relative to the widget's top-left, nine-sliced, at a fixed ratio, tiled or stretched, in
    // that order of precedence. The quads are cached until the screen rectangle or an image
    // property changes.
    void setImageSource(const std::string& source);
    std::string getImageSource() const;
    const TexturePtr& getImageTexture() const { return m_imageTexture; }
    int getImageTextureWidth() const;
    int getImageTextureHeight() const;
    void setImageClip(const Rect& clip);
    const Rect& getImageClip() const { return m_imageClipRect; }
    void setImageOffsetX(int x);
    void setImageOffsetY(int y);
    void setImageOffset(const Point& offset);
    int getImageOffsetX() const { return m_imageRect.left(); }
    int getImageOffsetY() const { return m_imageRect.top(); }
    Point getImageOffset() const { return m_imageRect.topLeft(); }
    void setImageWidth(int width);
    void setImageHeight(int height);
    void setImageSize(const Size& size);
    int getImageWidth() const { return m_imageRect.width(); }
    int getImageHeight() const { return m_imageRect.height(); }
    Size getImageSize() const { return m_imageRect.size(); }
    void setImageRect(const Rect& rect);
    const Rect& getImageRect() const { return m_imageRect; }
    void setImageColor(const Color& color);
    const Color& getImageColor() const { return m_imageColor; }
    // Negative: the image takes the opacity it inherits.
    void setImageOpacity(float opacity) { m_imageOpacity = opacity; }
    float getImageOpacity() const { return m_imageOpacity; }
    void setImageFixedRatio(bool fixedRatio);
    bool isImageFixedRatio() const { return m_imageFixedRatio; }
    void setImageRepeated(bool repeated);
    bool isImageRepeated() const { return m_imageRepeated; }
    // Kept for scripts; drawing does not read it.
    void setImageSmooth(bool smooth) { m_imageSmooth = smooth; }
    bool isImageSmooth() const { return m_imageSmooth; }
    void setImageAutoResize(bool autoResize) { m_imageAutoResize = autoResize; }
    bool isImageAutoResize() const { return m_imageAutoResize; }
    void setImageBorderTop(int border) { setImageBorderSide(&Sides::top, border); }
    void setImageBorderRight(int border) { setImageBorderSide(&Sides::right, border); }
    void setImageBorderBottom(int border) { setImageBorderSide(&Sides::bottom, border); }
    void setImageBorderLeft(int border) { setImageBorderSide(&Sides::left, border); }
    void setImageBorder(int border);
    int getImageBorderTop() const { return m_imageBorder.top; }
    int getImageBorderRight() const { return m_imageBorder.right; }
    int getImageBorderBottom() const { return m_imageBorder.bottom; }
    int getImageBorderLeft() const { return m_imageBorder.left; }
    bool isImageBordered() const { return m_imageBordered; }
    const Size& getOrigImageSize() const { return m_origImageSize; }
    void drawImage(const Rect& screenCoords);
    // The quads drawImage caches for a screen rectangle and a texture of the given size, in the
    // mode the image fields select.
    void buildImageCoords(CoordsBuffer& coords, const Rect& screenCoords, const Size& textureSize) const;

    // Scaling (UIWidgetScale.cpp): a percentage per axis that a pass, run before the next draw,
    // applies to the unscaled size, margins, paddings, image size and grid cells, and hands down
    // to the children.
    void markScalingDirty() { m_scaleDirty = true; }
    bool isScalingDirty() const { return m_scaleDirty; }
    // False when nothing changed: the same scale again once the unscaled values are captured,
    // or a scale from above that a forced scale refuses.
    bool applyPreciseScale(const TSize<float>& scale, bool checkForce);
    bool applyScale(const Size& scale, bool checkForce);
    void setForceScale(bool forceScale) { m_forceScale = forceScale; }
    bool isForceScale() const { return m_forceScale; }
    Size getScale() const;
    const TSize<float>& getPreciseScale() const { return m_preciseScale; }
    const TSize<float>& getScaleFactor() const { return m_scaleFactor; }
    const Size& getMinimumScale() const { return m_minimumScale; }
    void updateScaling();
    void tryUpdateScaling() { updateScaling(); }
    // The steps down a font's smaller chain that a shrink by these factors takes.
    static int fontScaleSteps(float scaleX, float scaleY);

protected:
    // For a widget that lays its text out itself: what it shows, so that the text measures
    // answer for it.
    void setDrawText(std::string text) { m_drawText = std::move(text); }

private:
    friend struct UIWidgetScaleKeys;

    struct Sides {
        int top = 0;
        int right = 0;
        int bottom = 0;
        int left = 0;
    };

    UIWidgetPtr self() { return UIWidgetPtr(this); }
    size_t stackingPosition(const UIWidget& widget, size_t limit) const;
    void insertAtStackingPosition(const UIWidgetPtr& child, size_t limit);
    void attachChild(const UIWidgetPtr& child);
    bool eraseChild(const UIWidgetPtr& child);
    bool checkChild(const UIWidgetPtr& child, const char* operation) const;
    void internalDestroy();
    bool computeState(int state) const;
    bool isFocusCandidate(const UIWidgetPtr& child) const;
    void focusFirstQualifying(std::vector<UIWidgetPtr> order, Fw::FocusReason reason, bool rotate);
    UIWidgetList collectChildrenByPos(const Point& pos, bool (UIWidget::*contains)(const Point&) const) const;
    void parseTextStyle(const KSMLNodePtr& styleNode);
    void markTextLayers() { m_textMustRecache = true; }
    int textAreaWidth() const { return m_rect.width() - m_textOffset.x; }
    // Each line of the plain text wrapped on its own in the drawing font, so that the lines of a
    // text can be wrapped apart and joined.
    std::string wrapPlainText(const std::string& text);
    int lineHeight() const;
    Size richTextSize() const;
    // The passes of one style, in drawing order: the shadow, the outline ring (i outer, j inner,
    // both ascending), the text; transparent shadow and outline colours fall back to black.
    struct TextPass {
        Point offset;
        Color color;
    };
    static std::vector<TextPass> textPasses(const TextSegment& style, const Color& color);
    static void addGlyphRects(CoordsBuffer& coords, const std::vector<Rect>& rects, const std::vector<Rect>& texRects, const Point& offset);
    void buildTextLayers(const Rect& textArea);
    void buildRichTextLayers(const Rect& textArea);
    // The font a segment draws with: a loaded font of its name, else the widget's.
    struct SegmentFont {
        BitmapFontPtr bitmap;
        TtfFontPtr ttf;
        int size = 0;
        int lineHeight() const;
        int measure(const std::string& text) const;
        TexturePtr texture() const;
        void glyphRects(
            std::vector<Rect>& coords, std::vector<Rect>& texCoords, const std::string& text, const Rect& area, int align) const;
    };
    SegmentFont resolveSegmentFont(const TextSegment& segment) const;
    void appendRichLineText(const TextSegment& segment, const std::string& text);
    void appendRichWord(const TextSegment& segment, const SegmentFont& font, const std::string& word, int maxWidth);
    void breakRichLine(const TextSegment& segment);
    void parseScriptEntries(const KSMLNodePtr& styleNode);
    void parseBaseStyle(const KSMLNodePtr& styleNode);
    void parseLayoutStyle(const KSMLNodePtr& layoutNode);
    void parseAnchorStyle(const KSMLNodePtr& entry);
    void parseScaleStyle(const KSMLNodePtr& styleNode);
    void parseImageStyle(const KSMLNodePtr& styleNode);
    void setImageBorderSide(int Sides::*side, int border);
    void trackOrigImageSize();
    void captureOrigValues();
    bool stateConditionsHold(const std::string& conditions) const;
    void setMarginSide(int Sides::*side, int value);
    void setPaddingSide(int Sides::*side, int value);
    static Rect grown(const Rect& rect, const Sides& sides, int sign);
    static bool inside(const Rect& rect, const Point& point);
    [[gnu::noinline]] void scheduleGeometryEvent(const Rect& oldRect);

    // What a layout pass reads of each child, together, so that a pass over thousands of children
    // spread over the heap meets two of a child's cache lines rather than six. The smart pointers
    // keep their order, which is their order of release; what moved is destroyed without effects.
    UIWidgetPtr m_parent;
    Rect m_rect;
    Sides m_margin;
    Fw::AlignmentFlag m_textAlign = Fw::AlignCenter;
    bool m_visible = true;
    bool m_fixedSize = false;
    bool m_destroyed = false;
    bool m_geometryEventPending = false;
    UIWidgetList m_children;
    UILayoutPtr m_layout;
    std::string m_id;
    int32_t m_zIndex = 0;
    UIWidgetList m_lockedChildren;
    UIWidgetPtr m_focusedChild;
    UIWidgetList m_focusHistory;
    KSMLNodePtr m_style;
    KSMLNodePtr m_stateStyle;
    bool m_loadingStyle = false;
    bool m_updateStyleScheduled = false;
    bool m_firstOnStyle = true;
    bool m_enabled = true;
    bool m_focusable = true;
    bool m_phantom = false;
    bool m_draggable = false;
    bool m_lootable = false;
    bool m_drawOutside = false;
    bool m_clipping = false;
    // A new widget is what its parentless, enabled self computes to: active. A state held stale
    // here would keep the first real change from reaching the descendants, since a change is
    // handed down only where a widget's own value changes.
    uint32_t m_states = Fw::ActiveState;
    Fw::FocusReason m_lastFocusReason = Fw::ActiveFocusReason;
    Fw::AutoFocusPolicy m_autoFocusPolicy = Fw::AutoFocusLast;
    int64_t m_clickTimerStart = 0;
    bool m_clickTimerStopped = true;
    Point m_lastClickPosition;
    int32_t m_autoRepeatDelay = 500;
    std::map<uint8_t, int32_t> m_keyAutoRepeatDelays;
    Point m_virtualOffset;
    Point m_offset;
    Sides m_padding;
    float m_opacity = 1.0f;
    float m_rotation = 0.0f;

    // Text fields; the layers are rebuilt lazily at draw time.
    std::string m_text;
    std::string m_drawText;
    Point m_textOffset;
    bool m_textWrap = false;
    bool m_textHorizontalAutoResize = false;
    bool m_textVerticalAutoResize = false;
    bool m_textOnlyUpperCase = false;
    int32_t m_textOutlineWidth = 0;
    Color m_textOutlineColor { 0.0f, 0.0f, 0.0f, 0.0f };
    Point m_textShadowOffset;
    Color m_textShadowColor { 0.0f, 0.0f, 0.0f, 0.0f };
    BitmapFontPtr m_font;
    TtfFontPtr m_ttfFont;
    int32_t m_ttfFontSize = 12;
    bool m_useTtfFont = false;
    bool m_textMustRecache = true;
    Rect m_textCachedScreenRect;
    std::vector<Rect> m_glyphsCoords;
    std::vector<Rect> m_glyphsTexCoords;
    std::vector<TextSegment> m_textSegments;
    std::vector<TextSegment> m_richTextLines;
    std::vector<TextLayer> m_textLayers;
    // Where the rich-text layout stands while it runs.
    int m_richLineWidth = 0;
    bool m_richLineStart = true;
    Color m_color { 1.0f, 1.0f, 1.0f, 1.0f };
    Color m_backgroundColor { 0.0f, 0.0f, 0.0f, 0.0f };
    Rect m_backgroundRect;
    TexturePtr m_icon;
    Color m_iconColor { 1.0f, 1.0f, 1.0f, 1.0f };
    Rect m_iconRect;
    Rect m_iconClipRect;
    Fw::AlignmentFlag m_iconAlign = Fw::AlignNone;
    Point m_iconOffset;
    Color m_borderColor[4] { { 0.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 0.0f, 1.0f },
        { 0.0f, 0.0f, 0.0f, 1.0f } };
    Sides m_borderWidth;
    bool m_alwaysColorize = false;

    // Image fields.
    TexturePtr m_imageTexture;
    Rect m_imageClipRect;
    Rect m_imageRect;
    Color m_imageColor { 1.0f, 1.0f, 1.0f, 1.0f };
    float m_imageOpacity = -1.0f;
    bool m_imageFixedRatio = false;
    bool m_imageRepeated = false;
    bool m_imageSmooth = false;
    bool m_imageAutoResize = false;
    Sides m_imageBorder;
    bool m_imageBordered = false;
    bool m_imageMustRecache = true;
    Rect m_imageCachedScreenRect;
    CoordsBuffer m_imageCoordsBuffer;
    Size m_origImageSize { -1, -1 };

    // Scaling fields.
    TSize<float> m_preciseScale { 100.0f, 100.0f };
    TSize<float> m_scaleFactor { 1.0f, 1.0f };
    TSize<float> m_lastScale { 0.0f, 0.0f };
    Size m_minimumScale { 0, 0 };
    bool m_forceScale = false;
    bool m_scaleNoResize = false;
    bool m_scaleWidth = true;
    bool m_scaleHeight = true;
    bool m_scaleFont = true;
    bool m_scaleKeepAspect = false;
    int32_t m_scaleFontFactor = 1;
    bool m_scaleDirty = false;
    bool m_scaling = false;
    bool m_origSaved = false;
    Rect m_origRect;
    Sides m_origMargin;
    Sides m_origPadding;
    Point m_origTextOffset;
    BitmapFontPtr m_origFont;
    // What the last pass set, to tell a later change by a style or a script from its own.
    Point m_scaledTextOffset;
    BitmapFontPtr m_scaledFont;
    Size m_origLayoutCellSize { -1, -1 };
};
