#include "framework/sound/OggFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace embr::test {

namespace {

    struct Synth {
        int rate;
        int channels;
        std::string length; // sox's length: seconds, or samples with "s"
        std::string signal;
    };

    // Noise for the long files: it spreads over many small pages, as music does.
    const std::map<std::string, Synth> s_synths = {
        { "mono", { 22050, 1, "5512s", "sine 440 vol 0.5" } },
        { "stereo", { 22050, 2, "5512s", "sine 440 vol 0.5" } },
        { "tiny", { 22050, 1, "32s", "sine 440 vol 0.5" } },
        { "limit", { 44100, 1, "50000s", "sine 440 vol 0.5" } },
        { "over", { 44100, 1, "50001s", "sine 440 vol 0.5" } },
        { "music", { 44100, 2, "2", "pinknoise vol 0.3" } },
        { "voice", { 22050, 1, "2", "pinknoise vol 0.3" } },
    };

    void run(const std::string& command)
    {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("fixture command failed: " + command);
    }

    void encode(const std::string& wav, const std::string& ogg)
    {
        run("oggenc -Q -o '" + ogg + "' '" + wav + "'");
        std::filesystem::remove(wav);
    }

    std::string readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    void writeAll(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

} // namespace

std::string OggFixtures::make(const std::string& name) const
{
    const std::string path = m_dir + "/" + name + ".ogg";
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(m_dir);
    const std::string wav = m_dir + "/" + name + ".wav";

    if (const auto synth = s_synths.find(name); synth != s_synths.end()) {
        const Synth& s = synth->second;
        // The format goes on the null input, so that a length in samples counts at the file's rate.
        run("sox -r " + std::to_string(s.rate) + " -c " + std::to_string(s.channels) + " -n -b 16 '" + wav + "' synth " + s.length + " "
            + s.signal);
        encode(wav, path);
    } else if (name == "empty") {
        run("sox -r 22050 -c 1 -n -b 16 '" + wav + "' trim 0 0");
        encode(wav, path);
    } else if (name == "bruised") {
        std::string bytes = readAll(make("music"));
        // A run inside one audio page, well past the headers: the decoder loses sync there and
        // finds it again at the next page.
        for (size_t i = bytes.size() * 45 / 100; i < bytes.size() * 45 / 100 + 1000; ++i)
            bytes[i] = static_cast<char>(i * 131);
        writeAll(path, bytes);
    } else if (name == "damaged") {
        std::string bytes = "OggS";
        for (int i = 0; i < 400; ++i)
            bytes += static_cast<char>(i * 97 + 13);
        writeAll(path, bytes);
    } else if (name == "stub") {
        writeAll(path, "Og");
    } else if (name == "notogg") {
        run("sox -r 22050 -c 1 -n -b 16 '" + wav + "' synth 0.1 sine 440");
        std::filesystem::rename(wav, path);
    } else {
        throw std::invalid_argument("no such sound fixture: " + name);
    }
    return path;
}

} // namespace embr::test
