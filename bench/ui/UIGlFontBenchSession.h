#pragma once

#include "framework/util/Size.h"
#include "framework/graphics/FontManager.h"

#include "UIBenchFont.h"
#include "UIGlBenchSession.h"
#include "fonts/BenchDataDir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

// The widgets' GL session with the bench font imported (its glyphs white blocks 7 x 16) and, when
// asked, DejaVu Sans from fonts-dejavu-core as the TrueType font "DejaVu".
class UIGlFontBenchSession {
public:
    static constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    explicit UIGlFontBenchSession(const Size& target, bool trueType = false)
        : m_gl(target)
    {
        if (!m_gl.valid())
            return;
        if (!importBenchFont(m_data))
            m_missing = "the bench font did not load";
        else if (trueType && !importDejaVu())
            m_missing = std::string("no TrueType font at ") + kDejaVuSans + " (install fonts-dejavu-core)";
    }

    // Skips the benchmark, saying what is missing, as the GL session does.
    bool open(benchmark::State& state) const
    {
        if (!m_gl.open(state))
            return false;
        if (!m_missing.empty()) {
            state.SkipWithError(m_missing.c_str());
            return false;
        }
        return true;
    }

    // Where a benchmark writes the other files it needs.
    BenchDataDir& data() { return m_data; }

private:
    bool importDejaVu()
    {
        std::ifstream in(kDejaVuSans, std::ios::binary);
        if (!in)
            return false;
        m_data.write("/fonts/dejavu.ttf", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        m_data.write("/fonts/dejavu.ttffont", "Font\n  name: DejaVu\n");
        return g_fonts.importTTFFont("/fonts/dejavu") && g_fonts.getTtfFont("DejaVu");
    }

    // Made first and gone last: the fonts' files stay readable while the session lasts.
    BenchDataDir m_data;
    UIGlBenchSession m_gl;
    std::string m_missing;
};
