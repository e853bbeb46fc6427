#pragma once

#include "framework/util/Color.h"
#include "framework/util/Rect.h"
#include "framework/graphics/declarations.h"

#include "support/GlContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace embr::test {

// The test program's one GL context (on $DISPLAY, the size of the engine's window) and its one
// graphics manager, made before the first test and terminated after the last. Each test starts
// with every switch on, the default engine selected, the painter reset at the drawable's
// resolution and the back buffer cleared to opaque black; a test that leaves a GL error behind
// fails. Without a context every test fails, naming why, before a derived set-up runs; a
// derived tear-down (which runs all the same) asks hasContext before it touches GL.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static bool hasContext();
    static const Size& drawableSize();
    static Rgba pixel(int x, int y);
    static std::vector<Rgba> pixels(const Rect& rect);
    static void clearScreen(const Color& color = Color(0.0f, 0.0f, 0.0f, 1.0f));
    // Drains GL's error flags: the first one found, GL_NO_ERROR (0) when there was none.
    static unsigned drainGlErrors();
};

// The painter engines as the tests run them: OpenGL 1 with client vertex arrays, OpenGL 1
// vertex by vertex, OpenGL 2. A test for OpenGL 2 is skipped on a context below it.
enum class Engine { OpenGL1, OpenGL1Immediate, OpenGL2 };
std::string engineName(const ::testing::TestParamInfo<Engine>& info);
// Selects the engine; false when the context does not offer it.
bool useEngine(Engine engine);

// A GL test on the painter engine of its parameter; on a context without that engine the test
// is skipped. A derived set-up returns at once when HasFatalFailure() or IsSkipped().
class EngineGlTest : public GlTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override;
};

// Whether this process runs on a context that Mesa was told to cut down (the legacy CTest
// entries set the override).
bool belowOpenGL2();

Rgba rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
ImagePtr makeImage(const Size& size, const std::function<Rgba(int x, int y)>& pixelAt);
ImagePtr solidImage(const Size& size, const Rgba& color);
// A 2 x 2 image: red, green in the top row; blue, white in the bottom row.
ImagePtr quadrantImage();
// Each component within the tolerance.
::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 1);

} // namespace embr::test
