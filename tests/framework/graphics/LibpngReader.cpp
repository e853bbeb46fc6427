/*
 * Decodes a PNG held in memory to RGBA pixels through libpng. The entry function checks the
 * signature, then creates the libpng structures around one ReadState on its own stack, which the
 * read and error callbacks get back as an opaque pointer. The decode step sets the jump target, so
 * a libpng error inside it stores its message, jumps back there and leaves the image marked as not
 * ok.
 */
#include "framework/graphics/LibpngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace embr::test {

namespace {

    struct ReadState {
        const std::string* file;
        size_t pos = 8;
        LibpngImage* image;
    };

    void readBytes(png_structp png, png_bytep out, png_size_t size)
    {
        auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
        // The subtraction cannot wrap: pos starts at 8 in a file of at least 8 bytes, and grows by
        // sizes that passed this check.
        if (size > state->file->size() - state->pos)
            png_error(png, "read past the end of the file");
        std::memcpy(out, state->file->data() + state->pos, size);
        state->pos += size;
    }

    void onError(png_structp png, png_const_charp message)
    {
        auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
        state->image->error = message;
        png_longjmp(png, 1);
    }

    void onWarning(png_structp, png_const_charp) { }

    // Only plain data lives in this frame between setjmp and a longjmp back to it.
    void decode(ReadState& state, png_structp png, png_infop info)
    {
        LibpngImage& image = *state.image;
        // The pointer is set before setjmp and not changed after it, so it still holds its value
        // after a longjmp, and the error branch can free the vector.
        std::vector<png_bytep>* rows = new std::vector<png_bytep>;
        if (setjmp(png_jmpbuf(png))) {
            delete rows;
            image.ok = false;
            return;
        }
        // The signature was already checked and reading starts at offset 8, so libpng must be told
        // not to expect it again.
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
        png_uint_32 width = png_get_image_width(png, info);
        png_uint_32 height = png_get_image_height(png, info);
        int colorType = png_get_color_type(png, info);
        int depth = png_get_bit_depth(png, info);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (depth == 16)
            png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        // A width of 3 must give 12 bytes a row; a different size would not match the row pointers
        // set up below.
        if (png_get_rowbytes(png, info) != size_t(width) * 4)
            png_error(png, "unexpected row size after the transformations");
        image.width = width;
        image.height = height;
        image.rgba.assign(size_t(width) * height * 4, 0);
        rows->resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            (*rows)[y] = image.rgba.data() + size_t(y) * width * 4;
        png_read_image(png, rows->data());
        png_read_end(png, nullptr);
        delete rows;
        image.ok = true;
    }

} // namespace

LibpngImage readWithLibpng(const std::string& file, bool ignoreCrc)
{
    LibpngImage image;
    if (file.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(file.data()), 0, 8) != 0) {
        image.error = "not a PNG file";
        return image;
    }
    ReadState state { &file, 8, &image };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &state, readBytes);
    // Chunks with a wrong checksum, critical and ancillary alike, are then used without a warning.
    if (ignoreCrc)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    decode(state, png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace embr::test
