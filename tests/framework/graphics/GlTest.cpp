#include "framework/graphics/GlTest.h"

#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"

#include <GL/glew.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace embr::test {

namespace {

    std::unique_ptr<GlContext> s_context;

    class GlEnvironment : public ::testing::Environment {
    public:
        void SetUp() override
        {
            // Mesa 22's llvmpipe draws some of the painter's small rectangles through its linear
            // rasteriser, which then reads the fragment uniforms of a program wrongly once a scene
            // has been flushed (u_Opacity lands in u_Color's blue component). Read before the first
            // context of the process is made.
            ::setenv("LP_PERF", "no_rast_linear", 0);
            // The window's size, so that what the engine asks the window agrees with the drawable.
            s_context = std::make_unique<GlContext>(g_window.getSize());
            if (s_context->valid())
                g_graphics.init();
        }
        void TearDown() override
        {
            if (s_context && s_context->valid())
                g_graphics.terminate();
            s_context.reset();
        }
    };

    [[maybe_unused]] ::testing::Environment* const s_environment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

}

void GlTest::SetUp()
{
    // Thrown, not asserted: an assertion would return to the derived fixture's set-up, which
    // goes on to use GL. Google Test reports the exception with its text as the test's failure.
    // (A failure of the global environment instead would have every test reported as skipped.)
    if (!hasContext())
        throw std::runtime_error(s_context ? s_context->error() : std::string("no GL context"));
    g_graphics.setUseVertexArrays(true);
    g_graphics.setUseFrameBufferObjects(true);
    g_graphics.setUseNonPowerOfTwoTextures(true);
    g_graphics.setUseHardwareMipmaps(true);
    g_graphics.setUseClampToEdge(true);
    g_graphics.setBilinearFiltering(true);
    g_graphics.selectPainterEngine(Graphics::EngineAny);
    g_graphics.resize(drawableSize());
    g_graphics.forEachPainter([](PainterOGL* painter) { painter->resetState(); });
    clearScreen();
    drainGlErrors();
}

void GlTest::TearDown()
{
    if (!hasContext())
        return;
    const unsigned error = drainGlErrors();
    EXPECT_EQ(error, 0u) << "GL error 0x" << std::hex << error << " left behind";
}

bool GlTest::hasContext() { return s_context && s_context->valid(); }

const Size& GlTest::drawableSize() { return s_context->size(); }

Rgba GlTest::pixel(int x, int y) { return readPixel(x, y, drawableSize().height()); }

std::vector<Rgba> GlTest::pixels(const Rect& rect)
{
    return readPixels(rect.left(), rect.top(), rect.width(), rect.height(), drawableSize().height());
}

void GlTest::clearScreen(const Color& color)
{
    // glClear honours the colour mask, and the painter keeps alpha writing off by default.
    const bool alphaWriting = static_cast<PainterOGL*>(g_painter)->getAlphaWriting();
    g_painter->setAlphaWriting(true);
    g_painter->clear(color);
    g_painter->setAlphaWriting(alphaWriting);
}

unsigned GlTest::drainGlErrors()
{
    unsigned first = GL_NO_ERROR;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (first == GL_NO_ERROR)
            first = error;
    }
    return first;
}

std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    switch (info.param) {
    case Engine::OpenGL1:
        return "OpenGL1";
    case Engine::OpenGL1Immediate:
        return "OpenGL1VertexByVertex";
    case Engine::OpenGL2:
        return "OpenGL2";
    }
    return "unknown";
}

bool useEngine(Engine engine)
{
    g_graphics.setUseVertexArrays(engine != Engine::OpenGL1Immediate);
    const int number = engine == Engine::OpenGL2 ? Graphics::EngineOpenGL2 : Graphics::EngineOpenGL1;
    if (!g_graphics.selectPainterEngine(number))
        return false;
    // Rebound so that the client arrays follow the switch.
    g_painter->unbind();
    g_painter->bind();
    return true;
}

void EngineGlTest::SetUp()
{
    GlTest::SetUp();
    if (HasFatalFailure())
        return;
    if (!useEngine(GetParam()))
        GTEST_SKIP() << "the context has no OpenGL 2.0";
}

bool belowOpenGL2()
{
    const char* version = std::getenv("MESA_GL_VERSION_OVERRIDE");
    return version && std::atof(version) < 2.0;
}

Rgba rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Rgba { r, g, b, a }; }

ImagePtr makeImage(const Size& size, const std::function<Rgba(int x, int y)>& pixelAt)
{
    ImagePtr image(new Image(size, 4));
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const Rgba p = pixelAt(x, y);
            uint8_t* out = image->getPixel(x, y);
            out[0] = p.r;
            out[1] = p.g;
            out[2] = p.b;
            out[3] = p.a;
        }
    }
    return image;
}

ImagePtr solidImage(const Size& size, const Rgba& color)
{
    return makeImage(size, [color](int, int) { return color; });
}

ImagePtr quadrantImage()
{
    static const Rgba colors[4] = { rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255) };
    return makeImage(Size(2, 2), [](int x, int y) { return colors[y * 2 + x]; });
}

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance)
{
    auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) && close(actual.a, expected.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << toString(actual) << " is not within " << tolerance << " of " << toString(expected);
}

} // namespace embr::test
