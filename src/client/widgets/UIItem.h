#pragma once

#include "framework/util/Point.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/Item.h"

#include <cstdint>
#include <string>

class UIItem;
using UIItemPtr = stdext::shared_object_ptr<UIItem>;

// One item in the UI: scaled into the padding rectangle, with its count or server id in the
// corner, the quest mark, and its type's cooldown as a text and a wipe read from the wall clock.
class UIItem : public UIWidget {
public:
    UIItem();
    ~UIItem() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;

    // Every change raises "onChangeItem", also to the item the widget already shows.
    void setItemId(int id);
    void setItem(const ItemPtr& item);
    void clearItem();
    // Counts and subtypes share one 16-bit field of the item.
    void setItemCount(int count);
    void setItemSubType(int subType) { setItemCount(subType); }
    int getItemId() const { return m_item ? static_cast<int>(m_item->getId()) : 0; }
    int getItemCount() const { return m_item ? m_item->getCount() : 0; }
    int getItemSubType() const { return m_item ? m_item->getSubType() : 0; }
    const ItemPtr& getItem() const { return m_item; }
    void setItemVisible(bool visible) { m_itemVisible = visible; }
    bool isItemVisible() const { return m_itemVisible; }
    void setItemCountForceVisible(bool visible) { m_showCount = visible; }
    bool isItemCountForceVisible() const { return m_showCount; }
    void setShowId(bool show) { m_showId = show; }
    bool isShowingId() const { return m_showId; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }
    void setItemOffset(const Point& offset) { m_itemOffset = offset; }
    const Point& getItemOffset() const { return m_itemOffset; }
    void setItemScale(float scale) { m_itemScale = scale; }
    float getItemScale() const { return m_itemScale; }
    bool isCooldownTextShown() const { return m_cooldownTextShown; }

    // The cooldown's remaining time as the widget writes it, in at most nine characters.
    static std::string cooldownText(int64_t remainingMs);
    // The rectangle the item is drawn into: the padding rectangle moved by the offset and
    // scaled from its top-left.
    Rect getItemRect() const;

private:
    void drawItem();
    void drawCooldown();

    ItemPtr m_item;
    bool m_virtual = false;
    bool m_itemVisible = true;
    bool m_showCount = false;
    bool m_showId = false;
    Point m_itemOffset;
    float m_itemScale = 1.0f;
    bool m_cooldownTextShown = false;
};
