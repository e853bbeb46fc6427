#pragma once

#include "framework/ui/UIFontFixture.h"
#include "framework/ui/UITestSupport.h"

#include <optional>
#include <vector>

namespace embr::test {

// The toolkit fixture with the tests' font chain measured without a display (fonts, largest
// first) and a widget "w" of 100 x 40 at the origin drawing with the 16-pixel font.
class UITextFixture : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        data.emplace();
        fonts = measuredUITestFontChain(*data);
        w = widget("w");
        w->setRect(Rect(0, 0, 100, 40));
        w->setBitmapFont(fonts[0]);
    }

    void TearDown() override
    {
        fonts.clear();
        data.reset();
        UIFixture::TearDown();
    }

    std::optional<DataDir> data;
    std::vector<BitmapFontPtr> fonts;
    UIWidgetPtr w;
};

} // namespace embr::test
