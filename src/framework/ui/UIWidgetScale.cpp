#include "framework/luaengine/LuaCallbacks.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Texture.h"
#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Every factor below is a float and every product of one is taken in float: 100 × 0.6 then
// comes out just above 60 and its ceiling is 61, which the styles in use were laid out with.
namespace {

// A script may set any scale: what does not fit an int saturates, and not-a-number is 0.
int toInt(float value)
{
    constexpr float kLargestBelowIntMax = 2147483520.0f;
    if (std::isnan(value))
        return 0;
    if (value >= kLargestBelowIntMax)
        return std::numeric_limits<int>::max();
    if (value <= -kLargestBelowIntMax)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int truncated(int value, float factor) { return toInt(static_cast<float>(value) * factor); }

int ceiled(int value, float factor) { return toInt(std::ceil(static_cast<float>(value) * factor)); }

// Percent to two decimals, rounded down, never below the minimum.
float roundedScale(int minimum, float scale) { return std::floor(std::max(static_cast<float>(minimum), scale) * 100.0f) / 100.0f; }

// A cell side of 0 or of 500 and more keeps its value.
int scaledCell(int value, float factor) { return value >= 1 && value <= 499 ? truncated(value, factor) : value; }

} // namespace

bool UIWidget::applyPreciseScale(const TSize<float>& scale, bool checkForce)
{
    if (m_origSaved && scale == m_preciseScale)
        return false;
    if (checkForce && m_forceScale)
        return false;
    markScalingDirty();
    m_preciseScale
        = TSize<float>(roundedScale(m_minimumScale.width(), scale.width()), roundedScale(m_minimumScale.height(), scale.height()));
    m_scaleFactor = TSize<float>(m_preciseScale.width() / 100.0f, m_preciseScale.height() / 100.0f);
    return true;
}

bool UIWidget::applyScale(const Size& scale, bool checkForce)
{
    return applyPreciseScale(TSize<float>(static_cast<float>(scale.width()), static_cast<float>(scale.height())), checkForce);
}

Size UIWidget::getScale() const { return Size(toInt(m_preciseScale.width()), toInt(m_preciseScale.height())); }

int UIWidget::fontScaleSteps(float scaleX, float scaleY)
{
    int steps = 0;
    if (scaleX < 1.0f)
        steps = std::max(steps, toInt((1.0f - scaleX) / 0.2f));
    if (scaleY < 1.0f)
        steps = std::max(steps, toInt((1.0f - scaleY) / 0.1f));
    return steps;
}

void UIWidget::captureOrigValues()
{
    m_origRect = m_rect;
    m_origPadding = m_padding;
    m_origMargin = m_margin;
    m_origTextOffset = m_textOffset;
    m_origFont = m_font;
    if (m_imageRect.isValid())
        m_origImageSize = m_imageRect.size();
    else
        m_origImageSize = m_imageTexture ? m_imageTexture->getSize() : Size(-1, -1);
    if (m_layout && m_layout->isUIGridLayout())
        m_origLayoutCellSize = stdext::static_pointer_cast<UIGridLayout>(m_layout)->getCellSize();
    m_origSaved = true;
}

void UIWidget::updateScaling()
{
    if (m_destroyed)
        return;
    const UIWidgetPtr keep = self();
    m_scaling = true;
    const bool changed = m_preciseScale != m_lastScale;
    m_lastScale = m_preciseScale;
    if (!m_origSaved)
        captureOrigValues();

    if (m_scaleKeepAspect)
        m_preciseScale.setHeight(m_preciseScale.width());
    const float sx = m_scaleWidth ? m_scaleFactor.width() : 1.0f;
    const float sy = m_scaleKeepAspect ? sx : (m_scaleHeight ? m_scaleFactor.height() : 1.0f);
    float px = 1.0f, py = 1.0f;
    if (m_parent) {
        px = m_parent->m_scaleFactor.width();
        py = m_parent->m_scaleKeepAspect ? px : m_parent->m_scaleFactor.height();
    }

    if (changed) {
        setPaddingTop(truncated(m_origPadding.top, sy));
        setPaddingRight(truncated(m_origPadding.right, sx));
        setPaddingBottom(truncated(m_origPadding.bottom, sy));
        setPaddingLeft(truncated(m_origPadding.left, sx));
    }
    // Margins are space in the parent, so they follow the parent's scale, not this widget's.
    setMarginTop(ceiled(m_origMargin.top, py));
    setMarginRight(ceiled(m_origMargin.right, px));
    setMarginBottom(ceiled(m_origMargin.bottom, py));
    setMarginLeft(ceiled(m_origMargin.left, px));

    if (!m_scaleNoResize) {
        resize(ceiled(m_origRect.width(), sx), ceiled(m_origRect.height(), sy));

        // A font or text offset that differs from what the last pass set was set since, by a
        // style or a script: that is the unscaled one now, not something to undo.
        if (m_font != m_scaledFont)
            m_origFont = m_font;
        if (m_textOffset != m_scaledTextOffset)
            m_origTextOffset = m_textOffset;
        const Point textOffset(truncated(m_origTextOffset.x, sx), truncated(m_origTextOffset.y, sy));
        bool textChanged = textOffset != m_textOffset;
        m_textOffset = textOffset;
        m_scaledTextOffset = textOffset;
        if (m_origFont && m_scaleFont) {
            const BitmapFontPtr font = m_origFont->getSmallerFont(m_scaleFontFactor * fontScaleSteps(sx, sy));
            textChanged = textChanged || font != m_font;
            m_font = font;
        }
        m_scaledFont = m_font;

        if (m_layout && m_layout->isUIGridLayout()) {
            const auto grid = stdext::static_pointer_cast<UIGridLayout>(m_layout);
            // A grid installed after the first pass: its cell size as it is now is the unscaled one.
            if (m_origLayoutCellSize.width() < 0 && m_origLayoutCellSize.height() < 0)
                m_origLayoutCellSize = grid->getCellSize();
            grid->setCellSize(Size(scaledCell(m_origLayoutCellSize.width(), sx), scaledCell(m_origLayoutCellSize.height(), sy)), true);
            grid->update();
        }

        // An image without a rectangle of its own covers the widget, which has just been resized
        // with it; one with its own rectangle keeps its top-left and takes the scaled size.
        if (m_imageTexture && m_imageRect.isValid()) {
            const Size orig = m_origImageSize.width() >= 0 && m_origImageSize.height() >= 0 ? m_origImageSize : m_imageTexture->getSize();
            const Size target(truncated(orig.width(), sx), truncated(orig.height(), sy));
            if (target != m_imageRect.size()) {
                m_imageRect = Rect(m_imageRect.topLeft(), target);
                m_imageMustRecache = true;
            }
        }

        if (textChanged)
            updateText();
    }

    if (m_layout)
        m_layout->update();
    if (m_parent && m_parent->m_layout)
        m_parent->m_layout->update();
    updateLayout();

    for (const UIWidgetPtr& child : UIWidgetList(m_children))
        child->applyPreciseScale(m_preciseScale, true);

    m_scaleDirty = false;
    m_scaling = false;
    callScriptField("onScaled", changed);
    if (changed)
        callScriptField("onScaleChange");
}
