/*
 * Shows one item with its count, id, quest mark and cooldown, and tells scripts when the item is
 * set or cleared. Drawing goes in layers: background and image, then the item, then the cooldown,
 * and last the border, icon and text. The cooldown step writes the widget's text, so it must come
 * before the text is drawn. Its times live on the item's type rather than in the widget, and a
 * draw that finds them expired resets them there.
 */
#include "client/widgets/UIItem.h"

#include "framework/core/Clock.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include "client/things/ThingType.h"
#include "client/widgets/UIProgressRect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const Color kCountColor(231, 231, 231, 255);
const Color kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);
// The counts stand a little off the widget's right edge.
constexpr int kCountRightInset = 3;
constexpr int kQuestMarkSide = 11;
const char* const kQuestMarkFile = "/data/images/game/quests/mark";

} // namespace

UIItem::UIItem() { setDraggable(true); }

UIItem::~UIItem() = default;

// The limits are strict, so a round value falls to the smaller unit: 3600000 ms gives "60min" and
// 60000 ms gives "60.0". Hours and minutes are rounded down, so 5400000 ms gives "1h". Below ten
// seconds there are two decimals, as in "9.50".
std::string UIItem::cooldownText(int64_t remainingMs)
{
    const double seconds = static_cast<double>(remainingMs) / 1000.0;
    // Nine characters and the terminator: a cooldown ending far off is cut, not spilled.
    char text[10];
    if (seconds > 3600.0)
        std::snprintf(text, sizeof(text), "%.0fh", std::floor(seconds / 3600.0));
    else if (seconds > 60.0)
        std::snprintf(text, sizeof(text), "%.0fmin", std::floor(seconds / 60.0));
    else if (seconds < 10.0)
        std::snprintf(text, sizeof(text), "%.2f", seconds);
    else
        std::snprintf(text, sizeof(text), "%.1f", seconds);
    return text;
}

Rect UIItem::getItemRect() const
{
    const Rect& rect = getRect();
    // The offset moves the left and top edges while the right and bottom ones stay, so it also
    // reduces the size that is then scaled. Corners are inclusive, hence the +1 and -1: a widget
    // from 0 to 33 with padding 1 has x1 = 1 and width 32, and at scale 0.5 x2 is 16.
    const int x1 = rect.left() + getPaddingLeft() + m_itemOffset.x;
    const int y1 = rect.top() + getPaddingTop() + m_itemOffset.y;
    const int width = (rect.right() - getPaddingRight()) - x1 + 1;
    const int height = (rect.bottom() - getPaddingBottom()) - y1 + 1;
    const int x2 = x1 + static_cast<int>(std::trunc(width * m_itemScale)) - 1;
    const int y2 = y1 + static_cast<int>(std::trunc(height * m_itemScale)) - 1;
    return Rect(Point(x1, y1), Point(x2, y2));
}

void UIItem::drawSelf(Fw::DrawPane drawPane)
{
    if (!(drawPane & Fw::ForegroundPane))
        return;

    // The base drawSelf is not called, because the item has to go between the image and the
    // border, icon and text.
    const Rect& rect = getRect();
    if (getBackgroundColor().a() > 0.003f)
        drawBackground(rect);
    drawImage(rect);
    if (m_itemVisible && m_item && !m_item->getRawThingType()->isNull())
        drawItem();
    drawCooldown();
    drawBorder(rect);
    drawIcon(rect);
    drawText(rect);
}

void UIItem::drawItem()
{
    const Rect itemRect = getItemRect();
    // Sizes under 32 count as 32, so small items are not blown up to fill the widget. The smaller
    // of the two ratios then keeps the proportions: a 64 by 64 rectangle gives factor 2 for size
    // 32 and factor 1 for size 64.
    const int size = std::max(m_item->getExactSize(0, 0, 0, 0, 0), 32);
    const float factor = std::min(static_cast<float>(itemRect.height()) / size, static_cast<float>(itemRect.width()) / size);
    const Point displacement = m_item->getDisplacement();
    // The anchor is measured back from the bottom-right corner. With factor 2 and no displacement
    // it lies 64 pixels before the right edge plus one, which is the left edge of a 64-pixel
    // rectangle.
    const Point dest(itemRect.right() + 1 + static_cast<int>(std::trunc((displacement.x - 32) * factor)),
        itemRect.bottom() + 1 + static_cast<int>(std::trunc((displacement.y - 32) * factor)));
    g_painter->setColor(getColor());
    m_item->draw(dest, factor, true, nullptr);

    const ThingType* type = m_item->getRawThingType();
    if (const BitmapFontPtr& font = getBitmapFont()) {
        if (((type->isStackable() || type->isChargeable()) && m_item->getCount() > 1) || m_showCount) {
            Rect countRect = getRect();
            countRect.setRight(countRect.right() - kCountRightInset);
            g_painter->setColor(kCountColor);
            font->drawText(std::to_string(m_item->getCount()), countRect, Fw::AlignBottomRight);
        }
        // In whatever colour the painter holds: the count's after a count, else the widget's.
        if (m_showId)
            font->drawText(std::to_string(m_item->getServerId()), getRect(), Fw::AlignBottomRight);
    }

    if (!m_virtual && type->isQuestMarked()) {
        const TexturePtr mark = g_textures.getTexture(kQuestMarkFile);
        // The mark keeps its fixed size whatever the item's scale, and a texture that did not load
        // is skipped.
        if (mark)
            g_painter->drawTexturedRect(Rect(itemRect.topLeft(), Size(kQuestMarkSide, kQuestMarkSide)), mark);
    }
}

void UIItem::drawCooldown()
{
    // The text is the cooldown's only while one runs; each draw writes it anew.
    if (m_cooldownTextShown) {
        // Clearing comes before the early returns, so the text also goes when the item has been
        // removed or made virtual.
        m_cooldownTextShown = false;
        setText(std::string(), false, true);
    }
    if (!m_item || m_virtual)
        return;
    ThingType* type = m_item->getRawThingType();
    const int duration = type->getCooldownDuration();
    // This also keeps the zero out of the division for the wipe below.
    if (duration == 0)
        return;

    const int64_t end = type->getCooldownEndTime();
    const int64_t now = g_clock.timeSinceEpochMs();
    if (end <= now) {
        setText(std::string(), false, true);
        // With the duration at 0, later draws leave at the check above and no longer touch the
        // text.
        type->setCooldownDuration(0);
        type->setCooldownEndTime(0);
        m_cooldownTextShown = false;
        return;
    }
    // An end as far off as the type can hold stays in range.
    int64_t remaining = 0;
    if (__builtin_sub_overflow(end, now, &remaining))
        remaining = std::numeric_limits<int64_t>::max();
    m_cooldownTextShown = true;
    setText(cooldownText(remaining), false, true);

    if (type->getDrawCooldownBg()) {
        g_painter->setColor(Color(std::string("#F7FE2EAA")));
        // The wipe takes the elapsed share in percent: 500 ms left of 2000 gives 75.
        UIProgressRect::drawWipe(getPaddingRect(), static_cast<float>(100.0 - static_cast<double>(remaining) * 100.0 / duration));
        g_painter->setColor(kOpaqueWhite);
    }
}

void UIItem::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    using Switch = void (UIItem::*)(bool);
    struct SwitchKey {
        const char* tag;
        Switch set;
    };
    static const SwitchKey kSwitches[] = {
        { "item-visible", &UIItem::setItemVisible },
        { "virtual", &UIItem::setVirtual },
        { "show-id", &UIItem::setShowId },
        { "show-count", &UIItem::setItemCountForceVisible },
    };
    // Keys apply in the order written. A count needs an item to hold it, so item-id has to stand
    // before item-count when the widget is still empty.
    for (const KSMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "item-id")
            setItemId(node->value<int>());
        else if (tag == "item-count")
            setItemCount(node->value<int>());
        for (const SwitchKey& key : kSwitches) {
            if (tag == key.tag)
                (this->*key.set)(node->value<bool>());
        }
    }
}

void UIItem::setItemId(int id)
{
    const uint16_t clientId = static_cast<uint16_t>(id);
    // An item already present is changed in place, so anyone else holding the same object sees the
    // new id.
    if (id != 0 && m_item)
        m_item->setId(clientId);
    else if (id != 0)
        m_item = Item::create(clientId);
    else
        m_item = nullptr;
    // The callback runs after m_item is updated, so a script that asks the widget gets the new
    // item.
    callScriptField("onChangeItem");
}

void UIItem::setItem(const ItemPtr& item)
{
    m_item = item;
    callScriptField("onChangeItem");
}

void UIItem::clearItem()
{
    m_item = nullptr;
    callScriptField("onChangeItem");
}

void UIItem::setItemCount(int count)
{
    if (m_item)
        m_item->setCount(count);
}
