#pragma once

#include "framework/util/Size.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/PngEncoder.h"

#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace embr::bench {

// A picture of one grey, written into the benchmark's data directory as "<path>.efx".
inline bool writeBenchPng(const std::string& path, const Size& size, uint8_t shade)
{
    std::vector<uint8_t> pixels(size_t(size.width()) * size_t(size.height()) * 4, shade);
    std::ostringstream png;
    if (!savePng(png, uint32_t(size.width()), uint32_t(size.height()), pixels.data()))
        return false;
    embr::test::writeEnciphered(path + ".efx", png.str());
    return true;
}

// Bitmap fonts of 11 pixels under the names given, rendered by the fontsheet program from DejaVu
// Sans into the data directory and imported through g_fonts (which needs a graphics context).
inline bool writeBenchFonts(const std::string& fontsheet, const std::vector<std::string>& names)
{
    static embr::test::TempDir rendered;
    for (const std::string& name : names) {
        const std::string command
            = "'" + fontsheet + "' /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 11 " + name + " '" + rendered.path() + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
        for (const char* extension : { ".efx", ".ezx" }) {
            std::ifstream in(rendered.path() + "/" + name + extension, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            embr::test::writeEnciphered("/fonts/" + name + extension, bytes.str());
        }
        if (!g_fonts.importFont("/fonts/" + name))
            return false;
    }
    return true;
}

} // namespace embr::bench
