#include "framework/graphics/PngEncoder.h"

#include "framework/graphics/PngFilter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxIdatBytes = 32768;
constexpr size_t kUnit = 4;

void putU32(std::string& out, uint32_t v)
{
    out.push_back(char(v >> 24));
    out.push_back(char(v >> 16));
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

void putChunk(std::string& out, const char* type, const uint8_t* data, size_t length)
{
    putU32(out, uint32_t(length));
    size_t start = out.size();
    out.append(type, 4);
    if (length)
        out.append(reinterpret_cast<const char*>(data), length);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start));
    putU32(out, uint32_t(crc));
}

// One level-9 deflate stream fed a row at a time.
class Deflater {
public:
    Deflater(int strategy, size_t totalInput)
    {
        std::memset(&m_zs, 0, sizeof(m_zs));
        if (deflateInit2(&m_zs, 9, Z_DEFLATED, 15, 8, strategy) != Z_OK)
            throw std::bad_alloc();
        m_out.resize(deflateBound(&m_zs, uLong(totalInput)) + 64);
        m_zs.next_out = m_out.data();
        m_zs.avail_out = uInt(m_out.size());
    }
    ~Deflater() { deflateEnd(&m_zs); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void feed(const uint8_t* data, size_t size, int flush = Z_NO_FLUSH)
    {
        m_zs.next_in = const_cast<Bytef*>(data);
        m_zs.avail_in = uInt(size);
        for (;;) {
            if (m_zs.avail_out == 0) {
                size_t used = m_out.size();
                m_out.resize(used * 2);
                m_zs.next_out = m_out.data() + used;
                m_zs.avail_out = uInt(m_out.size() - used);
            }
            int r = deflate(&m_zs, flush);
            if (r == Z_STREAM_END || (flush == Z_NO_FLUSH && m_zs.avail_in == 0 && m_zs.avail_out != 0))
                break;
            if (r != Z_OK && r != Z_BUF_ERROR)
                throw std::bad_alloc();
        }
    }
    void finish() { feed(nullptr, 0, Z_FINISH); }
    std::vector<uint8_t> take()
    {
        m_out.resize(m_zs.total_out);
        return std::move(m_out);
    }

private:
    z_stream m_zs;
    std::vector<uint8_t> m_out;
};

// One filter type applied to a row into out (filter byte first), and the heuristic libpng
// documents: the sum of the filtered bytes read as signed values. The sum stops once it passes
// limit, since that filter has lost already.
template <class Predict> uint32_t filterRow(int type, const uint8_t* row, size_t size, uint8_t* out, uint32_t limit, Predict predict)
{
    out[0] = uint8_t(type);
    uint8_t* dst = out + 1;
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t v = uint8_t(row[i] - predict(i));
        dst[i] = v;
        sum += v < 128 ? v : 256u - v;
        // Checked once a pixel: soon enough to stop a filter that has lost.
        if ((i & (kUnit - 1)) == kUnit - 1 && sum > limit)
            return sum;
    }
    return sum;
}

// Puts the row into best (filter byte first) under the filter with the least score among None,
// Sub and, when there is a prior row, Up, Average and Paeth; scratch is a second buffer of the
// same size. Ties keep the earlier filter.
void filterBest(const uint8_t* row, const uint8_t* prior, size_t size, std::vector<uint8_t>& best, std::vector<uint8_t>& scratch)
{
    const uint32_t noLimit = UINT32_MAX;
    uint32_t bestScore = filterRow(0, row, size, best.data(), noLimit, [](size_t) { return 0; });
    auto attempt = [&](int type, auto predict) {
        const uint32_t s = filterRow(type, row, size, scratch.data(), bestScore, predict);
        if (s < bestScore) {
            bestScore = s;
            best.swap(scratch);
        }
    };
    attempt(1, [row](size_t i) { return i >= kUnit ? row[i - kUnit] : 0; });
    if (!prior)
        return;
    attempt(2, [prior](size_t i) { return prior[i]; });
    attempt(3, [row, prior](size_t i) { return ((i >= kUnit ? row[i - kUnit] : 0) + prior[i]) >> 1; });
    attempt(4, [row, prior](size_t i) { return i >= kUnit ? png::paeth(row[i - kUnit], prior[i], prior[i - kUnit]) : prior[i]; });
}

// Deflate always declares a 32 KB window. A smaller image never looks that far back, so the
// header may declare the smallest window that covers the whole image, which lets readers
// allocate less.
void tightenZlibHeader(std::vector<uint8_t>& z, size_t uncompressed)
{
    if (z.size() < 2)
        return;
    uint8_t cmf = z[0];
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7)
        return;
    uint32_t windowBits = (cmf >> 4) + 8;
    uint32_t bits = 8;
    while (bits < windowBits && (size_t(1) << bits) < uncompressed)
        ++bits;
    z[0] = uint8_t(((bits - 8) << 4) | 8);
    uint8_t flg = z[1] & 0xe0;
    uint32_t rest = (uint32_t(z[0]) << 8 | flg) % 31;
    z[1] = uint8_t(flg | (rest ? 31 - rest : 0));
}

} // namespace

bool savePng(std::ostream& out, uint32_t width, uint32_t height, const uint8_t* pixels)
{
    std::string file;
    try {
        const size_t rowSize = size_t(width) * 4;
        const size_t total = size_t(height) * (rowSize + 1);

        // Compressed once: libpng's own choice for filtered rows is this strategy, and a second
        // unfiltered pass gained a fraction of a percent for twice the work.
        Deflater deflater(Z_FILTERED, total);
        std::vector<uint8_t> best(rowSize + 1), scratch(rowSize + 1);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = pixels + y * rowSize;
            filterBest(row, y ? row - rowSize : nullptr, rowSize, best, scratch);
            deflater.feed(best.data(), rowSize + 1);
        }
        deflater.finish();
        std::vector<uint8_t> z = deflater.take();
        tightenZlibHeader(z, total);

        file.reserve(z.size() + z.size() / kMaxIdatBytes * 12 + 64);
        file.append(reinterpret_cast<const char*>(png::kSignature), 8);
        uint8_t ihdr[13] = { uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 24),
            uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height), 8, 6, 0, 0, 0 };
        putChunk(file, "IHDR", ihdr, sizeof(ihdr));
        for (size_t pos = 0; pos < z.size(); pos += kMaxIdatBytes)
            putChunk(file, "IDAT", z.data() + pos, std::min(kMaxIdatBytes, z.size() - pos));
        putChunk(file, "IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.write(file.data(), std::streamsize(file.size()));
    return bool(out);
}
