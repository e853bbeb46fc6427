#pragma once

#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/GlTest.h"

namespace embr::test {

// Font tests on the GL context: a data directory, and the font manager emptied before and after.
class FontGlTest : public WithDataDir<GlTest> {
protected:
    void SetUp() override
    {
        WithDataDir<GlTest>::SetUp();
        g_fonts.clearFonts();
    }
    void TearDown() override
    {
        g_fonts.clearFonts();
        WithDataDir<GlTest>::TearDown();
    }
};

} // namespace embr::test
