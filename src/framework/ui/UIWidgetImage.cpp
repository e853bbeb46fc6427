/*
 * Styles, stores and draws the image shown inside a widget. Style entries go through a table of
 * keys to the widget's setters, which store the value and raise m_imageMustRecache instead of
 * computing geometry. drawImage later turns that state into texture coordinates through
 * buildImageCoords, keeps them in m_imageCoordsBuffer, and reuses them until the flag is raised
 * again or the widget's screen rectangle changes. A new setter for state that buildImageCoords
 * reads has to raise the flag too, or the old geometry stays on screen.
 */
#include "framework/stdext/text.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>

namespace {

using Entry = const KSMLNodePtr&;

// The table is built on the first call and then shared by all widgets; its handlers capture
// nothing and reach their widget only through the argument.
const KSMLKeyTable<UIWidget>& imageKeys()
{
    static const KSMLKeyTable<UIWidget> keys {
        { "image-source",
            [](UIWidget& w, Entry e) {
                const std::string value = e->value<std::string>();
                // An empty value leaves the current image in place, whereas calling setImageSource
                // with an empty string removes it.
                if (!value.empty())
                    w.setImageSource(stdext::resolve_path(value, e->source()));
            } },
        { "image-offset-x", [](UIWidget& w, Entry e) { w.setImageOffsetX(e->value<int>()); } },
        { "image-offset-y", [](UIWidget& w, Entry e) { w.setImageOffsetY(e->value<int>()); } },
        { "image-offset", [](UIWidget& w, Entry e) { w.setImageOffset(e->value<Point>()); } },
        { "image-width", [](UIWidget& w, Entry e) { w.setImageWidth(e->value<int>()); } },
        { "image-height", [](UIWidget& w, Entry e) { w.setImageHeight(e->value<int>()); } },
        { "image-size", [](UIWidget& w, Entry e) { w.setImageSize(e->value<Size>()); } },
        { "image-rect", [](UIWidget& w, Entry e) { w.setImageRect(e->value<Rect>()); } },
        { "image-clip", [](UIWidget& w, Entry e) { w.setImageClip(e->value<Rect>()); } },
        { "image-fixed-ratio", [](UIWidget& w, Entry e) { w.setImageFixedRatio(e->value<bool>()); } },
        { "image-repeated", [](UIWidget& w, Entry e) { w.setImageRepeated(e->value<bool>()); } },
        { "image-smooth", [](UIWidget& w, Entry e) { w.setImageSmooth(e->value<bool>()); } },
        { "image-color", [](UIWidget& w, Entry e) { w.setImageColor(e->value<Color>()); } },
        { "image-opacity", [](UIWidget& w, Entry e) { w.setImageOpacity(e->value<float>()); } },
        { "image-border-top", [](UIWidget& w, Entry e) { w.setImageBorderTop(e->value<int>()); } },
        { "image-border-right", [](UIWidget& w, Entry e) { w.setImageBorderRight(e->value<int>()); } },
        { "image-border-bottom", [](UIWidget& w, Entry e) { w.setImageBorderBottom(e->value<int>()); } },
        { "image-border-left", [](UIWidget& w, Entry e) { w.setImageBorderLeft(e->value<int>()); } },
        { "image-border", [](UIWidget& w, Entry e) { w.setImageBorder(e->value<int>()); } },
        { "image-auto-resize", [](UIWidget& w, Entry e) { w.setImageAutoResize(e->value<bool>()); } },
    };
    return keys;
}

// The largest source of the destination's aspect ratio inside the texture, centred across the
// axis it is shorter on.
Rect fixedRatioSource(const Size& dest, const Size& texture)
{
    const int w = dest.width(), h = dest.height();
    const int W = texture.width(), H = texture.height();
    Size size(W, H);
    if (w != 0 && h != 0) {
        // b is the width the source would have at full texture height. For a 200x100 destination
        // and a 64x64 texture it is 128, too wide, so the width is capped at 64 and the height
        // becomes 100 * 64 / 200 = 32. For a 50x100 destination it is 32, which fits, giving
        // 32x64. A destination with a zero side skips this division and takes the whole texture.
        const int b = w * H / h;
        size = b > W ? Size(W, h * W / w) : Size(b, H);
    }
    // At least one side of the source always equals the texture's, so at most one axis needs
    // centring: a 64x32 source in a 64x64 texture starts at (0, 16).
    Point origin(0, 0);
    if (size.height() < H)
        origin = Point(0, (H - size.height()) / 2);
    else if (size.width() < W)
        origin = Point((W - size.width()) / 2, 0);
    return Rect(origin, size);
}

} // namespace

void UIWidget::parseImageStyle(const KSMLNodePtr& styleNode) { imageKeys().apply(*this, styleNode); }

void UIWidget::setImageSource(const std::string& source)
{
    m_imageTexture = source.empty() ? nullptr : g_textures.getTexture(source);
    // A file that could not be read comes back as the shared empty texture: no image.
    if (m_imageTexture && m_imageTexture->isEmpty())
        m_imageTexture = nullptr;
    // The widget takes the texture's size only when it has no valid rectangle yet or auto-resize
    // is on; otherwise its own size stands and m_origImageSize is left alone.
    if (m_imageTexture && (!m_rect.isValid() || m_imageAutoResize)) {
        const Size textureSize = m_imageTexture->getSize();
        m_origImageSize = textureSize;
        const int width = !m_rect.isValid() || m_imageAutoResize ? textureSize.width() : m_rect.width();
        const int height = !m_rect.isValid() || m_imageAutoResize ? textureSize.height() : m_rect.height();
        resize(width, height);
    }
    // Raised even when the image was removed: drawImage returns early without a texture, so the
    // flag waits until there is one to draw.
    m_imageMustRecache = true;
}

std::string UIWidget::getImageSource() const { return m_imageTexture ? m_imageTexture->getSource() : std::string(); }

int UIWidget::getImageTextureWidth() const { return m_imageTexture ? m_imageTexture->getWidth() : 0; }

int UIWidget::getImageTextureHeight() const { return m_imageTexture ? m_imageTexture->getHeight() : 0; }

void UIWidget::setImageClip(const Rect& clip)
{
    // An invalid rectangle is a legal value and selects the whole texture in buildImageCoords.
    m_imageClipRect = clip;
    m_imageMustRecache = true;
}

void UIWidget::setImageOffsetX(int x)
{
    m_imageRect.setLeft(x);
    m_imageMustRecache = true;
}

void UIWidget::setImageOffsetY(int y)
{
    m_imageRect.setTop(y);
    m_imageMustRecache = true;
}

void UIWidget::setImageOffset(const Point& offset)
{
    m_imageRect.moveTo(offset);
    m_imageMustRecache = true;
}

// The size a style or script gives the image is its unscaled size; what a scaling pass sets is
// not.
void UIWidget::trackOrigImageSize()
{
    // While m_scaling is set, the size just stored is a scaled one; recording it would overwrite
    // the unscaled size that scaling starts from.
    if (m_scaling)
        return;
    m_origImageSize = m_imageRect.size();
    markScalingDirty();
}

void UIWidget::setImageWidth(int width)
{
    // Edges are inclusive, hence the minus one: left 10 and width 32 give right 41.
    m_imageRect.setRight(m_imageRect.left() + width - 1);
    m_imageMustRecache = true;
    trackOrigImageSize();
}

void UIWidget::setImageHeight(int height)
{
    m_imageRect.setBottom(m_imageRect.top() + height - 1);
    m_imageMustRecache = true;
    trackOrigImageSize();
}

void UIWidget::setImageSize(const Size& size)
{
    // Each call records m_origImageSize, so after the first it pairs the new width with the old
    // height; the second completes it.
    setImageWidth(size.width());
    setImageHeight(size.height());
}

void UIWidget::setImageRect(const Rect& rect)
{
    m_imageRect = rect;
    m_imageMustRecache = true;
}

void UIWidget::setImageColor(const Color& color)
{
    m_imageColor = color;
    m_imageMustRecache = true;
}

void UIWidget::setImageFixedRatio(bool fixedRatio)
{
    m_imageFixedRatio = fixedRatio;
    m_imageMustRecache = true;
}

void UIWidget::setImageRepeated(bool repeated)
{
    m_imageRepeated = repeated;
    m_imageMustRecache = true;
}

void UIWidget::setImageBorderSide(int Sides::*side, int border)
{
    m_imageBorder.*side = border;
    // Recomputed from all four sides, so clearing one side keeps the bordered path while another
    // is still non-zero.
    m_imageBordered = m_imageBorder.top != 0 || m_imageBorder.right != 0 || m_imageBorder.bottom != 0 || m_imageBorder.left != 0;
    m_imageMustRecache = true;
}

void UIWidget::setImageBorder(int border)
{
    for (int Sides::*side : { &Sides::top, &Sides::right, &Sides::bottom, &Sides::left })
        setImageBorderSide(side, border);
}

void UIWidget::buildImageCoords(CoordsBuffer& coords, const Rect& screenCoords, const Size& textureSize) const
{
    // Without a valid image rectangle, both corners move by its top-left, so the image keeps the
    // size of the screen rectangle.
    Rect dest(screenCoords.topLeft() + m_imageRect.topLeft(), screenCoords.bottomRight() + m_imageRect.topLeft());
    // A valid image rectangle sets the size as well: with the screen corner at (100, 50), a
    // rectangle from (4, 4) to (35, 35) lands on (104, 54) to (135, 85).
    if (m_imageRect.isValid())
        dest = Rect(screenCoords.topLeft() + m_imageRect.topLeft(), screenCoords.topLeft() + m_imageRect.bottomRight());
    const Rect clip = m_imageClipRect.isValid() ? m_imageClipRect : Rect(Point(0, 0), textureSize);

    // The order of these branches is a precedence: borders win over fixed ratio, and fixed ratio
    // over repetition.
    if (m_imageBordered) {
        const int t = m_imageBorder.top, r = m_imageBorder.right, b = m_imageBorder.bottom, l = m_imageBorder.left;
        const int cw = dest.width() - l - r;
        const int ch = dest.height() - t - b;
        const int x1 = dest.left(), y1 = dest.top();
        // The destination is given as position and size, the source as two inclusive corners,
        // which is why the source arguments below carry plus or minus one.
        const auto piece = [&](int x, int y, int width, int height, int sx1, int sy1, int sx2, int sy2) {
            coords.addRepeatedRects(Rect(x, y, width, height), Rect(Point(sx1, sy1), Point(sx2, sy2)));
        };
        // Corners at their own size, edges tiled along their length and the centre both ways; a
        // destination narrower than the borders keeps its corners, overlapping.
        if (cw * ch > 0)
            piece(x1 + l, y1 + t, cw, ch, clip.left() + l, clip.top() + t, clip.right() - r, clip.bottom() - b);
        // With a clip spanning columns 0 to 31 and side borders of 8, the source splits into 0 to
        // 7, 8 to 23 and 24 to 31, so no column is shared or skipped.
        piece(x1, y1, l, t, clip.left(), clip.top(), clip.left() + l - 1, clip.top() + t - 1);
        piece(x1 + l, y1, cw, t, clip.left() + l, clip.top(), clip.right() - r, clip.top() + t - 1);
        // The right column is placed from l + cw, which keeps it against the destination's right
        // edge. At width 12 with borders of 8, cw is -4 and this corner starts at x1 + 4, covering
        // half of the left one.
        piece(x1 + l + cw, y1, r, t, clip.right() - r + 1, clip.top(), clip.right(), clip.top() + t - 1);
        piece(x1, y1 + t, l, ch, clip.left(), clip.top() + t, clip.left() + l - 1, clip.bottom() - b);
        piece(x1 + l + cw, y1 + t, r, ch, clip.right() - r + 1, clip.top() + t, clip.right(), clip.bottom() - b);
        piece(x1, y1 + t + ch, l, b, clip.left(), clip.bottom() - b + 1, clip.left() + l - 1, clip.bottom());
        piece(x1 + l, y1 + t + ch, cw, b, clip.left() + l, clip.bottom() - b + 1, clip.right() - r, clip.bottom());
        piece(x1 + l + cw, y1 + t + ch, r, b, clip.right() - r + 1, clip.bottom() - b + 1, clip.right(), clip.bottom());
    } else if (m_imageFixedRatio) {
        // The source is computed from the full texture, so the clip rectangle has no effect in
        // this mode.
        coords.addRect(dest, fixedRatioSource(dest.size(), textureSize));
    } else if (m_imageRepeated) {
        coords.addRepeatedRects(dest, clip);
    } else {
        coords.addRect(dest, clip);
    }
}

void UIWidget::drawImage(const Rect& screenCoords)
{
    if (!m_imageTexture || !screenCoords.isValid())
        return;
    // The cached coordinates are absolute screen positions, so a widget that merely moved needs
    // them rebuilt as well.
    if (m_imageMustRecache || screenCoords != m_imageCachedScreenRect) {
        // buildImageCoords only appends, so without this the previous geometry would be drawn
        // along with the new.
        m_imageCoordsBuffer.clear();
        m_imageCachedScreenRect = screenCoords;
        m_imageMustRecache = false;
        buildImageCoords(m_imageCoordsBuffer, screenCoords, m_imageTexture->getSize());
    }

    // An image of its own opacity never draws more opaque than the widget it is in, and what is
    // drawn after it (icon, text, border, children) keeps the opacity the widget inherited.
    const float inheritedOpacity = g_painter->getOpacity();
    // A negative opacity means the image has none of its own and the painter's is used. In a
    // widget at 0.5, an image at 0.8 draws at 0.5 and one at 0.3 draws at 0.3.
    if (m_imageOpacity >= 0.0f)
        g_painter->setOpacity(std::min(m_imageOpacity, inheritedOpacity));
    g_painter->setColor(m_imageColor);
    g_painter->drawTextureCoords(m_imageCoordsBuffer, m_imageTexture);
    if (m_imageOpacity >= 0.0f)
        g_painter->setOpacity(inheritedOpacity);
}
