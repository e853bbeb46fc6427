#include "framework/graphics/ApngDecoder.h"

#include "framework/graphics/PngFilter.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>
#include <stdexcept>

namespace {

// An fcTL chunk: length 26, plus its length, type and CRC fields.
constexpr size_t kFrameControlChunkBytes = 38;

// Deflate cannot do better than 2 bits per 258-byte match, so a stream of c bytes never
// inflates to more than about 1032 x c bytes. Checking this before allocating keeps a tiny
// hostile file from claiming a huge image.
constexpr size_t kMaxInflateRatio = 1100;

enum DisposeOp : uint8_t { DisposeNone = 0, DisposeBackground = 1, DisposePrevious = 2 };
enum BlendOp : uint8_t { BlendSource = 0, BlendOver = 1 };
enum ColorType : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) { throw DecodeError(message); }

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool isLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The zlib stream's checksum of the inflated bytes, taken here instead of by zlib, whose loop
// goes a byte at a time: a tenth of a large image's decode.
class Adler32 {
public:
    uint32_t value() const { return m_s2 << 16 | m_s1; }

    void update(const uint8_t* p, size_t n)
    {
        // Runs short enough that no sum leaves 32 bits before it is reduced (zlib's NMAX, a
        // multiple of 16).
        constexpr size_t kRun = 5552;
        while (n > 0) {
            size_t run = std::min(n, kRun);
            n -= run;
#if defined(__SSE2__)
            const size_t blocks = run / 16;
            if (blocks > 0) {
                addBlocks(p, blocks);
                p += blocks * 16;
                run -= blocks * 16;
            }
#endif
            for (; run > 0; --run) {
                m_s1 += *p++;
                m_s2 += m_s1;
            }
            m_s1 %= kBase;
            m_s2 %= kBase;
        }
    }

private:
    static constexpr uint32_t kBase = 65521;

#if defined(__SSE2__)
    // Of a block of 16 bytes b0..b15 that follows sums s1 and s2: s1 grows by their sum and s2 by
    // 16 x s1 plus 16 x b0 + 15 x b1 + ... + 1 x b15. Over many blocks the s1 of each block's
    // start is the first s1 plus the bytes of the blocks before it, summed in lanes.
    void addBlocks(const uint8_t* p, size_t blocks)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
        const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
        __m128i bytes = zero, before = zero, weighted = zero;
        for (size_t i = 0; i < blocks; ++i, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, bytes);
            bytes = _mm_add_epi32(bytes, _mm_sad_epu8(block, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(block, zero), firstWeights));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(block, zero), lastWeights));
        }
        const uint64_t s2 = uint64_t(m_s2) + uint64_t(blocks) * 16 * m_s1 + 16 * uint64_t(sum(before)) + sum(weighted);
        m_s1 = uint32_t((uint64_t(m_s1) + sum(bytes)) % kBase);
        m_s2 = uint32_t(s2 % kBase);
    }

    static uint32_t sum(__m128i v)
    {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        return uint32_t(_mm_cvtsi128_si32(v));
    }
#endif

    uint32_t m_s1 = 1;
    uint32_t m_s2 = 0;
};

struct FrameControl {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    uint8_t dispose = DisposeNone;
    uint8_t blend = BlendSource;
};

// The state of one decode. Every table lives here, so decodes on different threads share nothing.
class ApngDecoder {
public:
    ApngDecoder(const uint8_t* bytes, size_t size, ApngData& out)
        : m_in(bytes)
        , m_size(size)
        , m_out(out)
    {
        std::memset(&m_zs, 0, sizeof(m_zs));
        if (inflateInit(&m_zs) != Z_OK)
            throw std::bad_alloc();
    }
    ~ApngDecoder() { inflateEnd(&m_zs); }
    ApngDecoder(const ApngDecoder&) = delete;
    ApngDecoder& operator=(const ApngDecoder&) = delete;

    void decode();

private:
    void readHeader();
    void readChunks();
    void readPalette(const uint8_t* data, uint32_t length);
    void readTransparency(const uint8_t* data, uint32_t length);
    void readAnimationControl(const uint8_t* data, uint32_t length);
    void readFrameControl(const uint8_t* data, uint32_t length);
    void appendImageData(const uint8_t* data, uint32_t length);
    void finishFrame(bool last);
    void allocateCanvases();
    void beginInflate();
    void inflateInto(uint8_t* out, size_t size);
    void endInflate();
    // One call of inflate, its output added to the checksum.
    int inflateSome();
    void onStreamEnd();
    // The row above the first one is all zeros, which gives Up, Average and Paeth their
    // first-row forms.
    static void unfilterRow(uint8_t* row, const uint8_t* prior, size_t stride, size_t unit);
    void convertRow(const uint8_t* src, uint32_t width, uint8_t* dst) const;
    // Composes with the over op; the source op is a plain conversion into the canvas.
    void blendRow(const uint8_t* src, uint32_t width, uint8_t* dst) const;

    size_t rowBytes(uint32_t width) const { return (size_t(width) * m_bitsPerPixel + 7) / 8; }
    size_t inflatedSize(const FrameControl& f) const { return size_t(f.height) * (rowBytes(f.width) + 1); }
    uint8_t* canvasAt(size_t index) { return m_out.canvases.data() + index * m_out.canvasSize(); }

    const uint8_t* m_in;
    size_t m_size;
    size_t m_pos = 0;
    ApngData& m_out;

    uint8_t m_depth = 0;
    uint8_t m_colorType = 0;
    uint32_t m_bitsPerPixel = 0;
    uint32_t m_filterUnit = 0;

    uint8_t m_palette[256][4];
    uint32_t m_paletteEntries = 0;
    bool m_transparency = false;
    uint16_t m_key[3] = { 0, 0, 0 };

    bool m_animated = false;
    bool m_sawImageData = false;
    size_t m_canvasCount = 1;
    uint32_t m_current = 0;
    FrameControl m_frame;

    std::vector<uint8_t> m_pending;
    std::vector<uint8_t> m_batch;
    std::vector<uint8_t> m_prior;
    bool m_streamEnded = false;
    Adler32 m_adler;
    std::vector<uint8_t> m_rgba;
    z_stream m_zs;
};

void ApngDecoder::decode()
{
    for (int i = 0; i < 256; ++i) {
        m_palette[i][0] = m_palette[i][1] = m_palette[i][2] = uint8_t(i);
        m_palette[i][3] = 255;
    }
    readHeader();
    readChunks();
    m_out.bpp = 4;
    m_out.colorType = Rgba;
}

void ApngDecoder::readHeader()
{
    if (m_size < 8 + 8 + 13 + 4 || std::memcmp(m_in, png::kSignature, 8) != 0)
        fail("not a PNG file");
    const uint8_t* ihdr = m_in + 8;
    if (readU32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0)
        fail("the first chunk is not a valid IHDR");
    const uint8_t* d = ihdr + 8;
    uint32_t width = readU32(d), height = readU32(d + 4);
    m_depth = d[8];
    m_colorType = d[9];
    uint8_t interlace = d[12];
    m_pos = 8 + 8 + 13 + 4;

    if (width == 0 || height == 0 || width > kApngMaxSide || height > kApngMaxSide)
        fail("bad image size " + std::to_string(width) + "x" + std::to_string(height));
    if (size_t(width) * height * 4 > kApngMaxCanvasBytes)
        fail("image of " + std::to_string(width) + "x" + std::to_string(height) + " is too large");

    int channels = 0;
    bool depthOk = false;
    switch (m_colorType) {
    case Grey:
        channels = 1;
        depthOk = m_depth == 1 || m_depth == 2 || m_depth == 4 || m_depth == 8 || m_depth == 16;
        break;
    case Rgb:
        channels = 3;
        depthOk = m_depth == 8 || m_depth == 16;
        break;
    case Palette:
        channels = 1;
        depthOk = m_depth == 1 || m_depth == 2 || m_depth == 4 || m_depth == 8;
        break;
    case GreyAlpha:
        channels = 2;
        depthOk = m_depth == 8 || m_depth == 16;
        break;
    case Rgba:
        channels = 4;
        depthOk = m_depth == 8 || m_depth == 16;
        break;
    default:
        break;
    }
    if (!depthOk)
        fail("unsupported colour type " + std::to_string(m_colorType) + " with bit depth " + std::to_string(m_depth));
    // Adam7 rows would be composed as if they were one progressive pass: refuse rather than
    // show garbage.
    if (interlace != 0)
        fail("interlaced images are not supported");

    m_bitsPerPixel = uint32_t(channels) * m_depth;
    m_filterUnit = (m_bitsPerPixel + 7) / 8;
    m_out.width = width;
    m_out.height = height;
    m_frame.width = width;
    m_frame.height = height;
}

void ApngDecoder::readChunks()
{
    for (;;) {
        if (m_pos == m_size)
            fail("the file ends before its IEND chunk");
        if (m_size - m_pos < 8)
            fail("truncated chunk header");
        uint32_t length = readU32(m_in + m_pos);
        const uint8_t* type = m_in + m_pos + 4;
        std::string name(reinterpret_cast<const char*>(type), 4);
        m_pos += 8;
        // CRCs are not verified, but a chunk must fit in the file with its CRC field.
        if (length > m_size - m_pos || m_size - m_pos - length < 4)
            fail("chunk of " + std::to_string(length) + " bytes runs past the end of the file");
        const uint8_t* data = m_in + m_pos;
        m_pos += size_t(length) + 4;

        if (name == "IDAT") {
            appendImageData(data, length);
        } else if (name == "fdAT") {
            if (!m_animated)
                fail("frame data without an animation control chunk");
            if (length < 4)
                fail("short fdAT chunk");
            appendImageData(data + 4, length - 4);
        } else if (name == "fcTL") {
            readFrameControl(data, length);
        } else if (name == "PLTE") {
            readPalette(data, length);
        } else if (name == "tRNS") {
            readTransparency(data, length);
        } else if (name == "acTL") {
            readAnimationControl(data, length);
        } else if (name == "IEND") {
            if (m_pending.empty())
                fail("missing image data");
            finishFrame(true);
            return;
        } else if (!std::all_of(type, type + 4, isLetter)) {
            fail("bad chunk type");
        }
    }
}

void ApngDecoder::readPalette(const uint8_t* data, uint32_t length)
{
    uint32_t entries = std::min<uint32_t>(length, 768) / 3;
    for (uint32_t i = 0; i < entries; ++i)
        std::memcpy(m_palette[i], data + i * 3, 3);
    m_paletteEntries = std::max(m_paletteEntries, entries);
}

void ApngDecoder::readTransparency(const uint8_t* data, uint32_t length)
{
    for (uint32_t i = 0; i < std::min<uint32_t>(length, 256); ++i)
        m_palette[i][3] = data[i];
    // A key too short for its colour type would make every pixel compare against nothing:
    // such a chunk is ignored.
    if (m_colorType == Grey) {
        if (length < 2)
            return;
        m_key[0] = readU16(data);
    } else if (m_colorType == Rgb) {
        if (length < 6)
            return;
        m_key[0] = readU16(data);
        m_key[1] = readU16(data + 2);
        m_key[2] = readU16(data + 4);
    }
    m_transparency = true;
}

void ApngDecoder::readAnimationControl(const uint8_t* data, uint32_t length)
{
    if (m_animated || m_sawImageData)
        fail("misplaced animation control chunk");
    if (length < 8)
        fail("short acTL chunk");
    uint32_t frames = readU32(data);
    if (frames == 0)
        fail("animation without frames");
    // Every frame needs its own fcTL chunk, so the rest of the file bounds the count.
    if (frames > (m_size - m_pos) / kFrameControlChunkBytes)
        fail("animation announces " + std::to_string(frames) + " frames, more than the file can hold");
    if ((size_t(frames) + 1) > kApngMaxCanvasBytes / m_out.canvasSize())
        fail("animation of " + std::to_string(frames) + " frames is too large");
    m_animated = true;
    m_out.frameCount = frames;
    m_out.playCount = readU32(data + 4);
    m_out.delays.assign(frames, 0);
    m_canvasCount = size_t(frames) + 1;
}

void ApngDecoder::readFrameControl(const uint8_t* data, uint32_t length)
{
    if (!m_animated)
        fail("frame control chunk without an animation control chunk");
    if (length < 26)
        fail("short fcTL chunk");
    if (m_out.frameControls >= m_out.frameCount)
        fail("more frame control chunks than the " + std::to_string(m_out.frameCount) + " announced");

    if (!m_pending.empty())
        finishFrame(false);
    if (!m_sawImageData)
        m_out.firstFrame = 1;

    FrameControl f;
    f.width = readU32(data + 4);
    f.height = readU32(data + 8);
    f.x = readU32(data + 12);
    f.y = readU32(data + 16);
    uint32_t num = readU16(data + 20);
    uint32_t den = readU16(data + 22);
    f.dispose = data[24];
    f.blend = data[25];
    if (f.width == 0 || f.height == 0 || uint64_t(f.x) + f.width > m_out.width || uint64_t(f.y) + f.height > m_out.height)
        fail("frame rectangle outside the image");

    if (den == 0)
        den = 100;
    // 65.535 s is the longest delay a frame can keep.
    uint32_t delay = std::min<uint32_t>(num * 1000 / den, 65535);

    if (m_out.frameControls == 0) {
        f.blend = BlendSource;
        if (f.dispose == DisposePrevious)
            f.dispose = DisposeBackground;
    }
    if ((m_colorType == Grey || m_colorType == Rgb || m_colorType == Palette) && !m_transparency)
        f.blend = BlendSource;

    m_out.delays[m_out.frameControls] = uint16_t(delay);
    ++m_out.frameControls;
    ++m_current;
    m_frame = f;
}

void ApngDecoder::appendImageData(const uint8_t* data, uint32_t length)
{
    size_t n = inflatedSize(m_frame);
    size_t capacity = n + (n + 7) / 8 + (n + 63) / 64 + 11;
    if (length > capacity - m_pending.size())
        fail("image data larger than its frame can hold");
    m_pending.insert(m_pending.end(), data, data + length);
    m_sawImageData = true;
}

void ApngDecoder::allocateCanvases()
{
    if (!m_out.canvases.empty())
        return;
    m_out.canvases.assign(m_canvasCount * m_out.canvasSize(), 0);
}

void ApngDecoder::finishFrame(bool last)
{
    const FrameControl& f = m_frame;
    size_t expected = inflatedSize(f);
    if (expected / kMaxInflateRatio > m_pending.size())
        fail("image data too short for the image size");
    allocateCanvases();

    size_t next = size_t(m_current) + 1;
    bool hasNext = !last && next < m_canvasCount;
    size_t canvasBytes = m_out.canvasSize();
    if (hasNext && f.dispose == DisposePrevious)
        std::memcpy(canvasAt(next), canvasAt(m_current), canvasBytes);

    // Rows are inflated in batches of about 64 KB (zlib's fast path needs room for a whole
    // match in the output), then unfiltered and composed; only the last row of a batch is
    // kept as the prior row of the next.
    const size_t stride = rowBytes(f.width);
    const size_t rowSize = stride + 1;
    const size_t unit = std::min<size_t>(m_filterUnit, stride);
    const size_t batchRows = std::min<size_t>(std::max<size_t>(1, 65536 / rowSize), f.height);
    m_batch.resize(batchRows * rowSize);
    m_prior.assign(rowSize, 0);
    beginInflate();
    uint8_t* canvas = canvasAt(m_current);
    m_rgba.resize(size_t(f.width) * 4);
    for (uint32_t y = 0; y < f.height;) {
        const size_t rows = std::min<size_t>(batchRows, f.height - y);
        inflateInto(m_batch.data(), rows * rowSize);
        const uint8_t* prior = m_prior.data() + 1;
        for (size_t k = 0; k < rows; ++k, ++y) {
            uint8_t* row = m_batch.data() + k * rowSize;
            unfilterRow(row, prior, stride, unit);
            uint8_t* dst = canvas + ((size_t(f.y) + y) * m_out.width + f.x) * 4;
            if (f.blend == BlendOver) {
                convertRow(row + 1, f.width, m_rgba.data());
                blendRow(m_rgba.data(), f.width, dst);
            } else {
                convertRow(row + 1, f.width, dst);
            }
            prior = row + 1;
        }
        std::memcpy(m_prior.data(), m_batch.data() + (rows - 1) * rowSize, rowSize);
    }
    endInflate();

    if (hasNext && f.dispose != DisposePrevious) {
        std::memcpy(canvasAt(next), canvas, canvasBytes);
        if (f.dispose == DisposeBackground) {
            uint8_t* n = canvasAt(next);
            for (uint32_t y = 0; y < f.height; ++y)
                std::memset(n + ((size_t(f.y) + y) * m_out.width + f.x) * 4, 0, size_t(f.width) * 4);
        }
    }
    m_pending.clear();
}

void ApngDecoder::beginInflate()
{
    // The deflate data is inflated raw; its two header bytes are checked here as zlib checks them,
    // in zlib's order and words, and its checksum as it ends.
    m_streamEnded = false;
    m_adler = Adler32();
    if (m_pending.size() < 2)
        fail("image data ends early");
    const unsigned cmf = m_pending[0], flg = m_pending[1];
    if ((cmf << 8 | flg) % 31 != 0)
        fail("bad image data: incorrect header check");
    if ((cmf & 15) != Z_DEFLATED)
        fail("bad image data: unknown compression method");
    const int windowBits = int(cmf >> 4) + 8;
    if (windowBits > 15)
        fail("bad image data: invalid window size");
    // A preset dictionary, which zlib asks for (after its 4-byte id) and none is given.
    if (flg & 0x20)
        fail(m_pending.size() < 6 ? "image data ends early" : "bad image data: zlib error");
    if (inflateReset2(&m_zs, -windowBits) != Z_OK)
        fail("zlib error");
    m_zs.next_in = m_pending.data() + 2;
    m_zs.avail_in = uInt(m_pending.size() - 2);
}

int ApngDecoder::inflateSome()
{
    uint8_t* const start = m_zs.next_out;
    const int r = inflate(&m_zs, Z_NO_FLUSH);
    m_adler.update(start, size_t(m_zs.next_out - start));
    if (r == Z_STREAM_END)
        onStreamEnd();
    return r;
}

void ApngDecoder::onStreamEnd()
{
    m_streamEnded = true;
    // A checksum cut short is waited for by zlib, which then finds no more data: as a stream
    // that ends early, that is tolerated behind the rows.
    if (m_zs.avail_in >= 4 && readU32(m_zs.next_in) != m_adler.value())
        fail("bad image data: incorrect data check");
}

void ApngDecoder::inflateInto(uint8_t* out, size_t size)
{
    m_zs.next_out = out;
    m_zs.avail_out = uInt(size);
    while (m_zs.avail_out != 0) {
        if (m_streamEnded)
            fail("image data ends early");
        int r = inflateSome();
        if (r == Z_BUF_ERROR)
            fail("image data ends early");
        else if (r != Z_OK && r != Z_STREAM_END)
            fail(std::string("bad image data: ") + (m_zs.msg ? m_zs.msg : "zlib error"));
    }
}

void ApngDecoder::endInflate()
{
    // Data past the frame's rows is tolerated, but it is still inflated so that a damaged
    // stream or a bad checksum at its end is noticed.
    uint8_t scratch[1024];
    while (!m_streamEnded) {
        m_zs.next_out = scratch;
        m_zs.avail_out = sizeof(scratch);
        int r = inflateSome();
        if (r == Z_BUF_ERROR)
            break;
        else if (r != Z_OK && r != Z_STREAM_END)
            fail(std::string("bad image data: ") + (m_zs.msg ? m_zs.msg : "zlib error"));
    }
}

namespace {

    // Sub and Paeth of 8-bit RGBA rows, a whole pixel at a time: the left and upper-left pixels
    // stay in registers instead of being read back byte by byte from what was just written.
    void unfilterSubRgba(uint8_t* cur, size_t stride)
    {
        uint32_t left;
        std::memcpy(&left, cur, 4);
        for (size_t i = 4; i + 4 <= stride; i += 4) {
            uint32_t here;
            std::memcpy(&here, cur + i, 4);
            // Four byte-wise additions without carries between the bytes.
            left = ((here & 0x7f7f7f7fu) + (left & 0x7f7f7f7fu)) ^ ((here ^ left) & 0x80808080u);
            std::memcpy(cur + i, &left, 4);
        }
    }

    void unfilterPaethRgba(uint8_t* cur, const uint8_t* prior, size_t stride)
    {
        for (size_t k = 0; k < 4; ++k)
            cur[k] = uint8_t(cur[k] + prior[k]);
#if defined(__SSE2__)
        // The four channels of a pixel side by side in 16-bit lanes; each pixel still waits for
        // the one on its left.
        const __m128i zero = _mm_setzero_si128();
        const __m128i lowByte = _mm_set1_epi16(0xff);
        auto load = [&](const uint8_t* p) {
            int32_t v;
            std::memcpy(&v, p, 4);
            return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
        };
        auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
        __m128i a = load(cur);
        __m128i c = load(prior);
        for (size_t i = 4; i + 4 <= stride; i += 4) {
            const __m128i b = load(prior + i);
            // p = a + b - c, so p - a = b - c, p - b = a - c and p - c is their sum.
            const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
            const __m128i pa = absolute(bc), pb = absolute(ac), pc = absolute(_mm_add_epi16(bc, ac));
            // a unless another is nearer; then b unless c is nearer than b: ties prefer a, then b.
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i takeC = _mm_and_si128(notA, _mm_cmpgt_epi16(pb, pc));
            const __m128i takeB = _mm_andnot_si128(takeC, notA);
            const __m128i predictor
                = _mm_or_si128(_mm_andnot_si128(notA, a), _mm_or_si128(_mm_and_si128(takeB, b), _mm_and_si128(takeC, c)));
            // The sum stays in the lanes for the next pixel; packing it for the store is off that path.
            a = _mm_and_si128(_mm_add_epi16(load(cur + i), predictor), lowByte);
            const int32_t value = _mm_cvtsi128_si32(_mm_packus_epi16(a, zero));
            std::memcpy(cur + i, &value, 4);
            c = b;
        }
#else
        int a[4], c[4];
        for (size_t k = 0; k < 4; ++k) {
            a[k] = cur[k];
            c[k] = prior[k];
        }
        for (size_t i = 4; i + 4 <= stride; i += 4) {
            for (size_t k = 0; k < 4; ++k) {
                const int b = prior[i + k];
                const uint8_t value = uint8_t(cur[i + k] + png::paeth(a[k], b, c[k]));
                cur[i + k] = value;
                a[k] = value;
                c[k] = b;
            }
        }
#endif
    }

} // namespace

void ApngDecoder::unfilterRow(uint8_t* row, const uint8_t* prior, size_t stride, size_t unit)
{
    uint8_t* cur = row + 1;
    // Whole RGBA pixels only: a row of another layout keeps the byte loops.
    const bool rgba = unit == 4 && stride % 4 == 0;
    switch (row[0]) {
    case 1:
        if (rgba) {
            unfilterSubRgba(cur, stride);
            break;
        }
        for (size_t i = unit; i < stride; ++i)
            cur[i] = uint8_t(cur[i] + cur[i - unit]);
        break;
    case 2:
        for (size_t i = 0; i < stride; ++i)
            cur[i] = uint8_t(cur[i] + prior[i]);
        break;
    case 3:
        for (size_t i = 0; i < unit; ++i)
            cur[i] = uint8_t(cur[i] + (prior[i] >> 1));
        for (size_t i = unit; i < stride; ++i)
            cur[i] = uint8_t(cur[i] + ((cur[i - unit] + prior[i]) >> 1));
        break;
    case 4:
        if (rgba) {
            unfilterPaethRgba(cur, prior, stride);
            break;
        }
        for (size_t i = 0; i < unit; ++i)
            cur[i] = uint8_t(cur[i] + prior[i]);
        for (size_t i = unit; i < stride; ++i)
            cur[i] = uint8_t(cur[i] + png::paeth(cur[i - unit], prior[i], prior[i - unit]));
        break;
    default:
        // None, and unknown filter bytes: the row stays as stored.
        break;
    }
}

void ApngDecoder::convertRow(const uint8_t* src, uint32_t width, uint8_t* dst) const
{
    const bool keyed = m_transparency;
    switch (m_colorType) {
    case Grey:
        if (m_depth < 8) {
            const uint32_t mask = (1u << m_depth) - 1;
            const uint32_t scale = m_depth == 1 ? 255 : m_depth == 2 ? 85 : 17;
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                uint32_t bit = x * m_depth;
                uint32_t v = (src[bit >> 3] >> (8 - m_depth - (bit & 7))) & mask;
                uint8_t g = uint8_t(v * scale);
                dst[0] = dst[1] = dst[2] = g;
                dst[3] = keyed && v == m_key[0] ? 0 : 255;
            }
        } else if (m_depth == 8) {
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                uint8_t g = src[x];
                dst[0] = dst[1] = dst[2] = g;
                dst[3] = keyed && g == m_key[0] ? 0 : 255;
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                const uint8_t* s = src + x * 2;
                dst[0] = dst[1] = dst[2] = s[0];
                dst[3] = keyed && readU16(s) == m_key[0] ? 0 : 255;
            }
        }
        break;
    case Rgb:
        if (m_depth == 8) {
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                const uint8_t* s = src + x * 3;
                dst[0] = s[0];
                dst[1] = s[1];
                dst[2] = s[2];
                dst[3] = keyed && s[0] == m_key[0] && s[1] == m_key[1] && s[2] == m_key[2] ? 0 : 255;
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                const uint8_t* s = src + x * 6;
                dst[0] = s[0];
                dst[1] = s[2];
                dst[2] = s[4];
                dst[3] = keyed && readU16(s) == m_key[0] && readU16(s + 2) == m_key[1] && readU16(s + 4) == m_key[2] ? 0 : 255;
            }
        }
        break;
    case Palette: {
        const uint32_t mask = (1u << m_depth) - 1;
        for (uint32_t x = 0; x < width; ++x, dst += 4) {
            uint32_t index;
            if (m_depth == 8) {
                index = src[x];
            } else {
                uint32_t bit = x * m_depth;
                index = (src[bit >> 3] >> (8 - m_depth - (bit & 7))) & mask;
            }
            if (index >= m_paletteEntries)
                fail("palette index " + std::to_string(index) + " outside a palette of " + std::to_string(m_paletteEntries) + " entries");
            std::memcpy(dst, m_palette[index], 4);
        }
        break;
    }
    case GreyAlpha:
        for (uint32_t x = 0; x < width; ++x, dst += 4) {
            const uint8_t* s = m_depth == 8 ? src + x * 2 : src + x * 4;
            dst[0] = dst[1] = dst[2] = s[0];
            dst[3] = m_depth == 8 ? s[1] : s[2];
        }
        break;
    default:
        if (m_depth == 8) {
            std::memcpy(dst, src, size_t(width) * 4);
        } else {
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                const uint8_t* s = src + x * 8;
                dst[0] = s[0];
                dst[1] = s[2];
                dst[2] = s[4];
                dst[3] = s[6];
            }
        }
        break;
    }
}

void ApngDecoder::blendRow(const uint8_t* src, uint32_t width, uint8_t* dst) const
{
    // Grey and RGB pixels come out of convertRow with alpha 0 exactly when they match the
    // key, so the one rule below also skips keyed pixels and replaces the others.
    for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        uint32_t s = src[3];
        if (s == 255) {
            std::memcpy(dst, src, 4);
        } else if (s != 0) {
            uint32_t d = dst[3];
            if (d == 0) {
                std::memcpy(dst, src, 4);
            } else {
                uint32_t t = 65025 - (255 - d) * (255 - s);
                for (int c = 0; c < 3; ++c)
                    dst[c] = uint8_t((s * 255 * src[c] + (255 - s) * d * dst[c]) / t);
                dst[3] = uint8_t(t / 255);
            }
        }
    }
}

} // namespace

int loadApng(const uint8_t* bytes, size_t size, ApngData& data, std::string* error)
{
    data = ApngData();
    try {
        ApngDecoder decoder(bytes, size, data);
        decoder.decode();
        if (data.delays.size() < data.frameCount)
            data.delays.resize(data.frameCount, 0);
        return 0;
    } catch (const DecodeError& e) {
        if (error)
            *error = e.what();
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "out of memory";
    }
    data = ApngData();
    return -1;
}

int loadApng(std::istream& in, ApngData& data, std::string* error)
{
    // Read in blocks: a character at a time costs ten times the decoding of a large file.
    std::string bytes;
    char block[65536];
    while (in.read(block, sizeof(block)) || in.gcount() > 0)
        bytes.append(block, size_t(in.gcount()));
    return loadApng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data, error);
}
