#pragma once

#include "framework/ui/UIBoxLayout.h"

// Places the visible children side by side, from the left edge of the parent's padding area or,
// aligned right, from its right edge leftwards.
class UIHorizontalLayout : public UIBoxLayout {
public:
    explicit UIHorizontalLayout(UIWidgetPtr parentWidget = nullptr);

    void applyStyle(const KSMLNodePtr& styleNode) override;
    bool isUIHorizontalLayout() const override { return true; }

    void setAlignRight(bool alignRight);
    bool isAlignRight() const { return m_alignRight; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignRight = false;
};
