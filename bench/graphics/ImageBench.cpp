/*
 * Times PNG and APNG decoding and PNG encoding, largely against libpng, on generated pictures.
 * spriteSheet() makes the pixels, which are then encoded into files by encoded() and animation(),
 * made opaque by mapScreenshot(), or used as they are. decodeBeside() and encodeBeside() run both
 * libraries on the same input and report the ratio of times, and for encoding that of sizes too.
 * The pictures follow from size and seed alone, so each run works on the same pixels.
 */
#include "framework/graphics/ApngDecoder.h"
#include "framework/graphics/PngEncoder.h"

#include "LibpngReader.h"
#include "PngFixtures.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <chrono>
#include <sstream>

using namespace embr::test;

namespace {

// A texture atlas: 32 x 32 cells of shaded shapes on transparency, the way sprite sheets are.
std::vector<uint8_t> spriteSheet(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint8_t> px(size_t(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t cx = x % 32, cy = y % 32, cell = (x / 32) * 7 + (y / 32) * 13 + seed;
            int dx = int(cx) - 16, dy = int(cy) - 16;
            int r2 = dx * dx + dy * dy, radius = 6 + int(cell % 9);
            // Pixels outside the disc keep the zero fill, which is transparent black.
            if (r2 > radius * radius)
                continue;
            uint8_t* p = &px[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(cell * 37 + cx * 3);
            p[1] = uint8_t(cell * 91 + cy * 5);
            p[2] = uint8_t(cell * 53 + (cx ^ cy));
            // The outermost ring is half transparent: with radius 6, squared distances from 26 to
            // 36 get alpha 128 and those up to 25 get 255.
            p[3] = r2 > (radius - 1) * (radius - 1) ? 128 : 255;
        }
    }
    return px;
}

std::string encoded(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    std::ostringstream out;
    savePng(out, width, height, pixels.data());
    return out.str();
}

// 32 frames of 128 x 128: a full first frame, then a 64 x 64 sprite blended over it.
std::string animation()
{
    const uint32_t size = 128, sprite = 64, frames = 32;
    PngBuilder b;
    b.header(size, size, 8, 6).actl(frames);
    std::vector<uint8_t> first = spriteSheet(size, size, 0);
    // The first frame goes into IDAT, which makes it the default image as well, the one libpng
    // decodes.
    b.fctl(size, size, 0, 0, 1, 10, 0, 0).idat(rgbaScanlines(size, size, first.data()));
    for (uint32_t i = 1; i < frames; ++i) {
        std::vector<uint8_t> px = spriteSheet(sprite, sprite, i);
        // Both offsets stay below 64, so the 64-pixel sprite ends inside the 128-pixel canvas.
        // Frame 22 has x = 44 and y = 66 % 64 = 2.
        uint32_t x = (i * 2) % (size - sprite), y = (i * 3) % (size - sprite);
        b.fctl(sprite, sprite, x, y, 1, 10, i % 2, 1).fdat(rgbaScanlines(sprite, sprite, px.data()));
    }
    return b.iend().bytes();
}

// Times our decoder (the reported time) and libpng on the same bytes in the same run. libpng
// has no APNG support: on an animation it decodes the default image and skips the frames.
void decodeBeside(benchmark::State& state, const std::string& file)
{
    using clock = std::chrono::steady_clock;
    double ours = 0, libpng = 0;
    size_t decoded = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        // This and the libpng image are destroyed at the end of the round, after t2, so releasing
        // them counts for neither side.
        ApngData data;
        if (loadApng(reinterpret_cast<const uint8_t*>(file.data()), file.size(), data) != 0)
            state.SkipWithError("our decoder refused the file");
        benchmark::DoNotOptimize(data.canvases.data());
        auto t1 = clock::now();
        LibpngImage reference = readWithLibpng(file);
        if (!reference.ok)
            state.SkipWithError(("libpng refused the file: " + reference.error).c_str());
        benchmark::DoNotOptimize(reference.rgba.data());
        auto t2 = clock::now();
        double mine = std::chrono::duration<double>(t1 - t0).count();
        ours += mine;
        libpng += std::chrono::duration<double>(t2 - t1).count();
        decoded = data.canvases.size();
        // Callers must be registered with UseManualTime(), which makes this value the reported
        // time rather than the whole round with libpng in it.
        state.SetIterationTime(mine);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * decoded));
    state.counters["libpng_us"] = benchmark::Counter(libpng * 1e6 / double(state.iterations()));
    // Below 1 our decoder is the quicker: 2 ms against 4 ms gives 0.5. The totals are divided, not
    // the ratios of single rounds averaged.
    state.counters["ratio"] = benchmark::Counter(ours / libpng);
}

void BM_DecodeSheet512(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static const std::string file = encoded(512, 512, spriteSheet(512, 512, 1));
    decodeBeside(state, file);
}
BENCHMARK(BM_DecodeSheet512)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DecodeApng32Frames(benchmark::State& state)
{
    static const std::string file = animation();
    decodeBeside(state, file);
}
BENCHMARK(BM_DecodeApng32Frames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A screenshot of the map: tiled ground with detail, fully opaque.
std::vector<uint8_t> mapScreenshot(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px = spriteSheet(w, h, 3);
    for (size_t i = 0; i < px.size(); i += 4) {
        // The byte index is turned back into a position: with w = 1920, i = 7688 is pixel 1922, so
        // x = 2 and y = 1.
        uint32_t x = uint32_t(i / 4 % w), y = uint32_t(i / 4 / w);
        // Zero alpha marks the ground, so this test has to come before alpha is overwritten with
        // 255. Ring pixels with alpha 128 keep their colour and just turn opaque.
        if (px[i + 3] == 0) {
            px[i] = uint8_t(40 + (x * 5 + y * 3) % 23);
            px[i + 1] = uint8_t(90 + (x ^ y) % 17);
            px[i + 2] = uint8_t(30 + (x * y) % 11);
        }
        px[i + 3] = 255;
    }
    return px;
}

void BM_EncodeScreenshot1080p(benchmark::State& state)
{
    const uint32_t w = 1920, h = 1080;
    const std::vector<uint8_t> px = mapScreenshot(w, h);
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        savePng(out, w, h, px.data());
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * px.size()));
    state.counters["file_bytes"] = benchmark::Counter(double(bytes));
}
BENCHMARK(BM_EncodeScreenshot1080p)->Unit(benchmark::kMillisecond);

// The floor of the encoder: libpng at level 9 with every filter, into memory.
std::string encodeWithLibpng(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The empty string returned then reaches
    // encodeBeside() as a size of 0, which it takes as a failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // &out comes back through png_get_io_ptr(). The empty flush function matters: with a null one
    // libpng would use its default, which treats that pointer as a FILE.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        [](png_structp) {});
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; ++y)
        png_write_row(png, px.data() + size_t(y) * w * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// savePng beside libpng on the same pixels; size_ratio is our file's size over libpng's.
void encodeBeside(benchmark::State& state, uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    FloorRatio ratio;
    size_t ours = 0, floor = 0;
    for (auto _ : state) {
        ratio.run(
            [&] {
                std::ostringstream out;
                savePng(out, w, h, px.data());
                ours = out.str().size();
            },
            [&] { floor = encodeWithLibpng(w, h, px).size(); });
    }
    if (ours == 0 || floor == 0)
        state.SkipWithError("an encoder failed");
    ratio.report(state, 1.0);
    state.counters["file_bytes"] = double(ours);
    state.counters["libpng_bytes"] = double(floor);
    // Below 1 our file is the smaller.
    state.counters["size_ratio"] = double(ours) / double(floor);
}

void BM_EncodeScreenshotBesideLibpng(benchmark::State& state)
{
    static const std::vector<uint8_t> px = mapScreenshot(1920, 1080);
    encodeBeside(state, 1920, 1080, px);
}
BENCHMARK(BM_EncodeScreenshotBesideLibpng)->Unit(benchmark::kMillisecond);

void BM_EncodeSheetBesideLibpng(benchmark::State& state)
{
    // Unlike the opaque screenshot, this sheet has transparent areas and varying alpha.
    static const std::vector<uint8_t> px = spriteSheet(1024, 1024, 5);
    encodeBeside(state, 1024, 1024, px);
}
BENCHMARK(BM_EncodeSheetBesideLibpng)->Unit(benchmark::kMillisecond);

} // namespace
