#pragma once

#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIFontFixture.h"
#include "framework/ui/UIGlFixture.h"
#include "framework/ui/UIWidget.h"

#include <gtest/gtest.h>

#include <optional>

namespace embr::test {

// The toolkit on a GL context with one widget under test, `w`, drawn on black, and a data
// directory for the test's files. A subclass's SetUp calls setUpWidget first, then makes `w`;
// with the test fonts the directory is opened at once and the tests' bitmap fonts imported from
// it. TearDown destroys `w` before the toolkit ends.
class UIGlWidgetFixture : public UIGlFixture {
protected:
    void setUpWidget(bool withTestFonts)
    {
        UIGlFixture::SetUp();
        if (!isUp() || !withTestFonts)
            return;
        data.emplace();
        g_fonts.clearFonts();
        ASSERT_TRUE(importUITestFonts(*data));
    }

    void TearDown() override
    {
        if (w) {
            w->destroy();
            w = nullptr;
        }
        g_fonts.clearFonts();
        g_textures.clearCache();
        data.reset();
        tearDownToolkit();
        GlTest::TearDown();
    }

    void draw()
    {
        g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
        w->draw(w->getRect(), Fw::ForegroundPane);
    }

    std::optional<DataDir> data;
    UIWidgetPtr w;
};

} // namespace embr::test
