#include "framework/ui/UIWidget.h"

#include "framework/ksml/KSMLNode.h"

void UIWidget::updateStyle()
{
    // State styles restyle the widget here once style application exists.
}
