/*
 * Times drawing, state changes, texture loading and screenshots with Google Benchmark. The
 * benchmarks that use GL call world() first, which sets up one context and the graphics manager
 * and gives the same answer from then on; those that draw then choose a painter engine and set the
 * frame size. They share g_painter, g_graphics and the context, so OneCallQuads and the texture
 * load, which call GL directly, end with refreshState(). Where there is a floor, FloorRatio sets
 * the measured work beside a hand-written GL or libpng equivalent.
 */
#include "framework/core/DataFileKeys.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/ResourceManager.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/graphics/ScreenshotTask.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include "LibpngReader.h"
#include "common/FloorRatio.h"
#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr int kQuads = 10000;
const Size kTarget(1024, 768);

// One context and graphics manager for the whole run, the drawable the window's size.
bool world()
{
    // The lambda runs on the first call and its answer is kept, a failure included: without a
    // valid context, later calls return false at once and the GL benchmarks report themselves as
    // skipped.
    static const bool ready = [] {
        // Mesa 22's llvmpipe linear rasteriser misreads fragment uniforms after a flush.
        ::setenv("LP_PERF", "no_rast_linear", 0);
        static embr::test::GlContext context(g_window.getSize());
        if (!context.valid())
            return false;
        g_graphics.init();
        g_graphics.resize(kTarget);
        return true;
    }();
    return ready;
}

TexturePtr tileTexture()
{
    // Built on the first call and shared from then on, so callers go through world() first. Each i
    // * 7 is cut to eight bits: byte 37 is 259, stored as 3.
    static TexturePtr texture = [] {
        ImagePtr image(new Image(Size(32, 32)));
        for (size_t i = 0; i < image->getPixels().size(); ++i)
            image->getPixels()[i] = static_cast<uint8_t>(i * 7);
        return TexturePtr(new Texture(image));
    }();
    return texture;
}

// The position depends on i alone, so painter and floor draw the same quads. The remainders keep
// each quad inside the 1024 x 768 target, with x below 992 and y below 736: quad 106 has x = 1378
// % 992 = 386 and y = 742 % 736 = 6.
Rect quadAt(int i) { return Rect((i * 13) % (kTarget.width() - 32), (i * 7) % (kTarget.height() - 32), 32, 32); }

// A frame of 10,000 textured quads, one painter call each, as widgets and tiles draw.
void BM_PainterQuads(benchmark::State& state)
{
    if (!world() || !g_graphics.selectPainterEngine(static_cast<int>(state.range(0)))) {
        state.SkipWithError("engine not available");
        return;
    }
    g_graphics.resize(kTarget);
    const TexturePtr texture = tileTexture();
    for (auto _ : state) {
        g_painter->clear(Color(0.0f, 0.0f, 0.0f));
        for (int i = 0; i < kQuads; ++i)
            g_painter->drawTexturedRect(quadAt(i), texture, Rect(0, 0, 32, 32));
        // GL may merely queue the draws; waiting for them to complete puts their execution inside
        // the measured frame.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_PainterQuads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->ArgName("engine");

// The same quads batched into one coordinate buffer: one painter call.
void BM_PainterBatchedQuads(benchmark::State& state)
{
    if (!world() || !g_graphics.selectPainterEngine(static_cast<int>(state.range(0)))) {
        state.SkipWithError("engine not available");
        return;
    }
    g_graphics.resize(kTarget);
    const TexturePtr texture = tileTexture();
    CoordsBuffer coords;
    for (auto _ : state) {
        g_painter->clear(Color(0.0f, 0.0f, 0.0f));
        // Without this a second frame would hold 20,000 quads. The refill is inside the loop, so
        // the time covers building the coordinates as well as the single draw.
        coords.clear();
        for (int i = 0; i < kQuads; ++i)
            coords.addRect(quadAt(i), Rect(0, 0, 32, 32));
        g_painter->drawTextureCoords(coords, texture);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_PainterBatchedQuads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->ArgName("engine");

// The floor of a frame of quads: the same triangles, prepared once as interleaved floats,
// uploaded into a buffer object and drawn by one call of a minimal fixed-function setup.
class OneCallQuads {
public:
    explicit OneCallQuads(const TexturePtr& texture)
        : m_texture(texture)
    {
        CoordsBuffer coords;
        for (int i = 0; i < kQuads; ++i)
            coords.addRect(quadAt(i), Rect(0, 0, 32, 32));
        m_vertices = coords.getVertexCount();
        // Each vertex becomes four floats: x, y, u, v. Texture coordinates come in pixels of the
        // 32 x 32 tile and are divided by 32 to reach GL's 0 to 1 range; a texture of another size
        // would need another divisor.
        for (int v = 0; v < m_vertices; ++v) {
            m_data.push_back(coords.getVertexArray()[2 * v]);
            m_data.push_back(coords.getVertexArray()[2 * v + 1]);
            m_data.push_back(coords.getTextureCoordArray()[2 * v] / 32.0f);
            m_data.push_back(coords.getTextureCoordArray()[2 * v + 1] / 32.0f);
        }
        glGenBuffers(1, &m_buffer);
    }
    ~OneCallQuads() { glDeleteBuffers(1, &m_buffer); }

    // One frame, leaving the painter's own state as it found it.
    void frame()
    {
        g_painter->unbind();
        glUseProgram(0);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is 768 and top is 0, so y grows downwards as in the quads. glOrtho multiplies the
        // current matrix, hence the identity loaded just before.
        glOrtho(0, kTarget.width(), kTarget.height(), 0, -1, 1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_texture->getId());
        glColor4f(1, 1, 1, 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_data.size() * sizeof(float)), m_data.data(), GL_STREAM_DRAW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // With a buffer bound, the pointers are byte offsets into it. The stride is 16 bytes, with
        // the position at 0 and the texture coordinates at 8.
        glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), nullptr);
        glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
        glDrawArrays(GL_TRIANGLES, 0, m_vertices);
        glFinish();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // While a buffer is bound, a pointer to client memory would be read as an offset, so it is
        // unbound before the painter takes over again.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_painter->bind();
        // The calls above changed matrices, texture, colour and clear colour behind the painter's
        // back, so its state is refreshed last, after bind(). The cast is unchecked and holds only
        // for painters derived from PainterOGL.
        static_cast<PainterOGL*>(g_painter)->refreshState();
    }

private:
    TexturePtr m_texture;
    std::vector<float> m_data;
    int m_vertices = 0;
    GLuint m_buffer = 0;
};

// The floor alone, as the painter frames above are, for the ratio of their times.
void BM_FloorQuads(benchmark::State& state)
{
    if (!world()) {
        state.SkipWithError("no GL context");
        return;
    }
    // frame() unbinds and rebinds the current painter, so the engine is fixed here rather than
    // left to whichever benchmark ran before.
    g_graphics.selectPainterEngine(Graphics::EngineOpenGL1);
    g_graphics.resize(kTarget);
    OneCallQuads floor(tileTexture());
    for (auto _ : state)
        floor.frame();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_FloorQuads)->Unit(benchmark::kMillisecond);

// The CPU time the calling thread spends in f: what a frame costs the main thread, without the
// rasteriser's own threads that the wall clock would add to both sides alike.
template <class F> std::chrono::steady_clock::duration mainThreadCpu(F&& f)
{
    auto now = [] {
        timespec t {};
        // This clock advances only while the calling thread runs, so time blocked in glFinish() is
        // not counted. The sum below is in nanoseconds: 2 s and 5 ns give 2,000,000,005.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    const auto start = now();
    f();
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(now() - start);
}

// A frame of 10,000 textured quads drawn one painter call each, as widgets and tiles draw,
// beside the one-call floor in the same run; "ratio" is ours over the floor's frame rate in
// main-thread CPU time.
void BM_QuadsBesideFloor(benchmark::State& state)
{
    if (!world() || !g_graphics.selectPainterEngine(static_cast<int>(state.range(0)))) {
        state.SkipWithError("engine not available");
        return;
    }
    g_graphics.resize(kTarget);
    const TexturePtr texture = tileTexture();
    OneCallQuads floor(texture);
    FloorRatio ratio;
    for (auto _ : state) {
        ratio.run(
            [&] {
                return mainThreadCpu([&] {
                    // Both sides carry their switching costs: beginRender() and endRender() are
                    // timed here, the painter's unbind(), bind() and refreshState() inside
                    // floor.frame().
                    g_painter->beginRender();
                    g_painter->clear(Color(0.0f, 0.0f, 0.0f, 0.0f));
                    for (int i = 0; i < kQuads; ++i)
                        g_painter->drawTexturedRect(quadAt(i), texture, Rect(0, 0, 32, 32));
                    g_painter->endRender();
                    glFinish();
                });
            },
            [&] { return mainThreadCpu([&] { floor.frame(); }); });
    }
    ratio.report(state, kQuads);
}
BENCHMARK(BM_QuadsBesideFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->ArgName("engine");

// State changes that reach GL: colour, texture and clip rectangle alternate each time.
void BM_PainterStateChanges(benchmark::State& state)
{
    if (!world() || !g_graphics.selectPainterEngine(static_cast<int>(state.range(0)))) {
        state.SkipWithError("engine not available");
        return;
    }
    const TexturePtr first = tileTexture();
    const TexturePtr second(new Texture(Size(16, 16)));
    bool flip = false;
    for (auto _ : state) {
        // Each setter gets a value other than that of the round before, so a check for equal
        // values cannot cut the work short.
        flip = !flip;
        g_painter->setColor(flip ? Color(1.0f, 0.5f, 0.25f) : Color(0.25f, 0.5f, 1.0f));
        g_painter->setTexture(flip ? first.get() : second.get());
        g_painter->setClipRect(flip ? Rect(0, 0, 100, 100) : Rect(10, 10, 50, 50));
        g_painter->setOpacity(flip ? 0.5f : 1.0f);
    }
    g_painter->setClipRect(Rect());
    // setTexture() was given raw pointers, and second may be destroyed when this function returns,
    // so the painter is made to drop it.
    g_painter->setTexture(nullptr);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PainterStateChanges)->Arg(1)->Arg(2)->ArgName("engine");

// Setters given the values already held touch nothing.
void BM_PainterUnchangedState(benchmark::State& state)
{
    if (!world()) {
        state.SkipWithError("no GL context");
        return;
    }
    g_graphics.selectPainterEngine(Graphics::EngineAny);
    const TexturePtr texture = tileTexture();
    for (auto _ : state) {
        g_painter->setColor(Color(1.0f, 0.5f, 0.25f));
        g_painter->setTexture(texture.get());
        g_painter->setClipRect(Rect(0, 0, 100, 100));
        g_painter->setOpacity(0.5f);
    }
    // The painter is shared, so a clip left at 100 x 100 would cut off what later benchmarks draw.
    g_painter->setClipRect(Rect());
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PainterUnchangedState);

// A texture asked for by name again: the cache hit path.
void BM_TextureCacheHit(benchmark::State& state)
{
    if (!world()) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("embr-gl-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    g_resources.init(nullptr);
    DataFileKeys::install();
    g_resources.setWriteDir(dir.string());
    g_resources.addSearchPath(dir.string());
    std::vector<uint8_t> pixels(64 * 64 * 4, 200);
    std::ostringstream png;
    savePng(png, 64, 64, pixels.data());
    g_resources.writeEncodedFileContents("/tile.efx", png.str());
    // This first request loads the file and fills the cache, so the loop times hits alone. On
    // failure there is no return: after SkipWithError() the loop body does not run, but the
    // clean-up below does.
    if (!g_textures.getTexture("/tile"))
        state.SkipWithError("the texture did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(g_textures.getTexture("/tile"));
    // Cached textures go first, then the resource manager, then the directory it used, so that the
    // next benchmark can call init() afresh.
    g_textures.clearCache();
    g_resources.terminate();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TextureCacheHit);

// A 1024 x 1024 sprite sheet from its file to a texture, as the texture cache loads it, beside
// the floor: the same PNG bytes read in one block, decoded by libpng and uploaded.
void BM_TextureLoadBesideLibpng(benchmark::State& state)
{
    if (!world()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int side = 1024;
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
            // Each 32 x 32 cell holds a disc with a radius of 6 to 14 taken from the cell number.
            // At x = 40, y = 5 the cell is 7 and the radius 13; offsets -8 and -11 give 185, not
            // below 169, so the pixel is transparent. Its colour is written all the same.
            const int cx = x % 32 - 16, cy = y % 32 - 16, cell = (x / 32) * 7 + (y / 32) * 13;
            const bool inside = cx * cx + cy * cy < (6 + cell % 9) * (6 + cell % 9);
            p[0] = uint8_t(cell * 37 + x % 32 * 3);
            p[1] = uint8_t(cell * 91 + y % 32 * 5);
            p[2] = uint8_t(cell * 53 + (x ^ y) % 32);
            p[3] = inside ? 255 : 0;
        }
    }
    std::ostringstream png;
    savePng(png, side, side, pixels.data());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("embr-gl-bench-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    g_resources.init(nullptr);
    DataFileKeys::install();
    g_resources.setWriteDir(dir.string());
    g_resources.addSearchPath(dir.string());
    g_resources.writeEncodedFileContents("/sheet.efx", png.str());
    const std::string plainFile = (dir / "plain.png").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // loop reads it.
    std::ofstream(plainFile, std::ios::binary) << png.str();

    GLuint floorTexture = 0;
    glGenTextures(1, &floorTexture);
    FloorRatio ratio;
    for (auto _ : state) {
        ratio.run(
            [&] {
                // Without this, rounds after the first would time a cache hit instead of a load.
                g_textures.clearCache();
                if (!g_textures.getTexture("/sheet") || g_textures.getTexture("/sheet")->getId() == 0)
                    state.SkipWithError("the texture did not load");
                glFinish();
            },
            [&] {
                std::ifstream in(plainFile, std::ios::binary | std::ios::ate);
                std::string bytes(size_t(in.tellg()), '\0');
                in.seekg(0);
                in.read(bytes.data(), std::streamsize(bytes.size()));
                const embr::test::LibpngImage image = embr::test::readWithLibpng(bytes);
                glBindTexture(GL_TEXTURE_2D, floorTexture);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(
                    GL_TEXTURE_2D, 0, GL_RGBA, int(image.width), int(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
                glFinish();
            });
    }
    glDeleteTextures(1, &floorTexture);
    // The floor bound its own texture directly, so the painter's state is put back before other
    // benchmarks use it.
    static_cast<PainterOGL*>(g_painter)->refreshState();
    ratio.report(state, 1.0);
    g_textures.clearCache();
    g_resources.terminate();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TextureLoadBesideLibpng)->Unit(benchmark::kMillisecond);

// The screenshot path: the main-thread read of the pixels, and the task-thread image and PNG.
void BM_ScreenshotRead(benchmark::State& state)
{
    if (!world()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(kTarget.width()) * kTarget.height() * 4);
    // Rows are packed without padding, so each read fills exactly 1024 * 768 * 4 = 3,145,728
    // bytes, the vector's size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state) {
        glReadPixels(0, 0, kTarget.width(), kTarget.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
        benchmark::DoNotOptimize(pixels->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels->size()));
}
BENCHMARK(BM_ScreenshotRead)->Unit(benchmark::kMillisecond);

void BM_ScreenshotTask(benchmark::State& state)
{
    const Size size(1920, 1080);
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(size.width()) * size.height() * 4);
    // The pattern repeats every 251 pixels, which does not divide the width of 1920, so each row
    // starts 163 steps further on than the one above. Sums past 255 wrap: the second byte of pixel
    // 250 is 267, stored as 11.
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = static_cast<uint8_t>((i / 4) % 251 + (i % 4) * 17);
    const std::string file = (std::filesystem::temp_directory_path() / ("embr-gl-bench-" + std::to_string(::getpid()) + ".png")).string();
    for (auto _ : state) {
        ScreenshotTask { size, pixels, file, "Can't do screenshot: " }();
        // The clipboard step the task posts back, with the image it holds.
        state.PauseTiming();
        // Left unpolled, the dispatcher would gather one posted image per iteration.
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    std::filesystem::remove(file);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels->size()));
}
BENCHMARK(BM_ScreenshotTask)->Unit(benchmark::kMillisecond);

}
