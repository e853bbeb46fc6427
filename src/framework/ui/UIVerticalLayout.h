#pragma once

#include "framework/ui/UIBoxLayout.h"

// Places the visible children one below the other, from the top of the parent's padding area,
// from its bottom upwards, or from its middle downwards.
class UIVerticalLayout : public UIBoxLayout {
public:
    explicit UIVerticalLayout(UIWidgetPtr parentWidget = nullptr);

    void applyStyle(const KSMLNodePtr& styleNode) override;
    bool isUIVerticalLayout() const override { return true; }

    void setAlignBottom(bool alignBottom);
    void setAlignCenter(bool alignCenter);
    bool isAlignBottom() const { return m_alignBottom; }
    bool isAlignCenter() const { return m_alignCenter; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignBottom = false;
    bool m_alignCenter = false;
};
