// The client's asset loaders, each beside its floor: one sprite decoded beside a hand loop over
// the same runs, the sprite file's load beside its deciphering alone, the items file beside a walk
// of its node tree, the items XML beside TinyXML's parse alone, and the shader manager's built-in
// programs beside as many minimal ones.
#include "framework/core/BinaryTree.h"
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Shader.h"

#include "client/things/ShaderManager.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/FakeSession.h"
#include "support/GlContext.h"
#include "support/KsbFileWriter.h"
#include "support/SpriteFileWriter.h"
#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <tinyxml.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using embr::test::SpriteRun;

namespace {

// A data directory, a Lua state for the load callbacks and empty tables, for one benchmark.
class AssetScope : public embr::bench::ClientBenchScope {
public:
    AssetScope()
        : embr::bench::ClientBenchScope(1098, { Kzn::GameSpritesU32, Kzn::GameSpritesAlphaChannel })
    {
    }
};

// Every pixel coloured: the most a decode writes. Runs of 32 opaque pixels with a skip of 0.
std::vector<SpriteRun> coveredSprite()
{
    std::vector<SpriteRun> runs;
    for (int row = 0; row < 32; ++row) {
        std::vector<SpriteRun::Pixel> pixels;
        for (int x = 0; x < 32; ++x)
            pixels.emplace_back(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(row * 8), 100, 255);
        runs.emplace_back(0, pixels);
    }
    return runs;
}

// The floor: the same run bytes expanded into a buffer made once, with nothing checked.
void expandRuns(const std::string& runs, std::array<uint8_t, 4096>& out)
{
    std::memset(out.data(), 0, out.size());
    const auto* p = reinterpret_cast<const uint8_t*>(runs.data());
    const uint8_t* end = p + runs.size();
    size_t pos = 0;
    while (p < end) {
        pos += p[0] | (p[1] << 8);
        const int coloured = p[2] | (p[3] << 8);
        p += 4;
        for (int i = 0; i < coloured; ++i, p += 4, ++pos)
            std::memcpy(out.data() + pos * 4, p, 4);
    }
}

void BM_GetSpriteImageFullyCovered(benchmark::State& state)
{
    AssetScope scope;
    embr::test::SpriteFileWriter writer(1, true, 4);
    writer.addSprite(coveredSprite());
    embr::test::writeEnciphered("/sprites.espx", writer.bytes());
    if (!g_sprites.loadSpr("/sprites") || !g_sprites.getSpriteImage(1)) {
        state.SkipWithError("the generated sprite file did not load");
        return;
    }
    const std::string runs = writer.runBytes(coveredSprite());
    std::array<uint8_t, 4096> buffer {};
    FloorRatio ratio("over_hand_loop");
    for (auto _ : state) {
        ratio.run([] { benchmark::DoNotOptimize(g_sprites.getSpriteImage(1)); },
            [&] {
                expandRuns(runs, buffer);
                benchmark::DoNotOptimize(buffer.data());
            });
    }
    ratio.report(state, 1);
}
BENCHMARK(BM_GetSpriteImageFullyCovered);

void BM_LoadSprOf100000Sprites(benchmark::State& state)
{
    AssetScope scope;
    embr::test::SpriteFileWriter writer(1, true, 4);
    for (int i = 0; i < 100000; ++i) {
        if (i % 10 == 0)
            writer.addEmpty();
        else
            writer.addSprite({ SpriteRun(static_cast<uint16_t>(i % 500), std::vector<SpriteRun::Pixel>(8, SpriteRun::Pixel(1, 2, 3))) });
    }
    embr::test::writeEnciphered("/sprites.espx", writer.bytes());
    // The floor keeps its stream as the manager keeps its file, letting the last one go first.
    FileStreamPtr kept;
    FloorRatio ratio("over_deciphering");
    for (auto _ : state) {
        ratio.run([] { benchmark::DoNotOptimize(g_sprites.loadSpr("/sprites")); },
            [&] {
                kept = nullptr;
                kept = g_resources.openDecodedFile("/sprites.espx");
            });
    }
    if (g_sprites.getSpritesCount() != 100000)
        state.SkipWithError("the generated sprite file did not load");
    ratio.report(state, 100000);
}
BENCHMARK(BM_LoadSprOf100000Sprites)->Unit(benchmark::kMillisecond);

constexpr int kItems = 30000;

// Server ids from 100 without gaps (those of the version's band stand for 1 to 99), client ids from 100, names of ten to twenty letters;
// every hundredth item writable, a few with ids and names that need escapes in the node tree.
embr::test::KsbFileWriter itemsFile()
{
    embr::test::KsbFileWriter writer;
    for (int i = 0; i < kItems; ++i) {
        const auto id = static_cast<uint16_t>(100 + i);
        embr::test::KsbItem& item = writer.add(id, id, "item number " + std::to_string(i), static_cast<uint8_t>(i % 14));
        if (i % 100 == 0)
            item.attributes.push_back(embr::test::KsbAttribute::writable());
    }
    return writer;
}

// The floor: the same file's node tree walked, every child's payload read byte by byte.
size_t walkTree(const std::string& file)
{
    FileStreamPtr fin = g_resources.openFile(file);
    fin->cache();
    fin->getU32();
    BinaryTreePtr root = fin->getBinaryTree();
    root->skip(1);
    size_t bytes = 0;
    for (const BinaryTreePtr& node : root->getChildren()) {
        while (node->canRead())
            bytes += node->getU8();
    }
    return bytes;
}

void BM_LoadKsbOf30000Items(benchmark::State& state)
{
    AssetScope scope;
    g_resources.writeFileContents("/items.ksb", itemsFile().bytes());
    FloorRatio ratio("over_tree_walk");
    for (auto _ : state)
        ratio.run([] { g_things.loadKsb("/items.ksb"); }, [] { benchmark::DoNotOptimize(walkTree("/items.ksb")); });
    if (!g_things.isKsbLoaded() || g_things.getItemTypes().size() != 30001u)
        state.SkipWithError("the generated items file did not load");
    ratio.report(state, kItems);
}
BENCHMARK(BM_LoadKsbOf30000Items)->Unit(benchmark::kMillisecond);

// One entry per item type, as items files come: a name, a description and a category key, with
// every tenth entry a range of ten.
std::string itemsXml()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>\n";
    for (int i = 0; i < kItems; ++i) {
        const int id = 100 + i;
        xml += i % 10 == 9 ? "\t<item fromid=\"" + std::to_string(id) + "\" toid=\"" + std::to_string(id) + "\""
                           : "\t<item id=\"" + std::to_string(id) + "\"";
        xml += " name=\"item number " + std::to_string(i) + "\">\n";
        xml += "\t\t<attribute key=\"description\" value=\"A thing of the world, number " + std::to_string(i) + ".\"/>\n";
        xml += i % 3 == 0 ? "\t\t<attribute key=\"weaponType\" value=\"sword\"/>\n" : "\t\t<attribute key=\"type\" value=\"door\"/>\n";
        xml += "\t\t<attribute key=\"weight\" value=\"1500\"/>\n\t</item>\n";
    }
    return xml + "</items>\n";
}

void BM_LoadXmlOf30000Entries(benchmark::State& state)
{
    AssetScope scope;
    g_resources.writeFileContents("/items.ksb", itemsFile().bytes());
    g_resources.writeFileContents("/items.xml", itemsXml());
    g_things.loadKsb("/items.ksb");
    FloorRatio ratio("over_tinyxml_parse");
    for (auto _ : state) {
        ratio.run([] { g_things.loadXml("/items.xml"); },
            [] {
                TiXmlDocument doc;
                doc.Parse(g_resources.readFileContents("/items.xml").c_str());
                benchmark::DoNotOptimize(doc.FirstChildElement());
            });
    }
    if (!g_things.isXmlLoaded() || g_things.getItemType(5000)->getDesc().empty())
        state.SkipWithError("the generated items XML did not load");
    ratio.report(state, kItems);
}
BENCHMARK(BM_LoadXmlOf30000Entries)->Unit(benchmark::kMillisecond);

// One context and graphics manager for the run (Mesa under $DISPLAY).
bool graphics() { return embr::bench::initBenchGraphics(Size(256, 256)) && g_graphics.canUseShaders(); }

// The floor: as many programs of the painter's own texts, the standard vertex shader and a
// fragment that samples the texture, compiled and linked.
void minimalPrograms()
{
    static const char* const vertex = "attribute vec2 a_Vertex; attribute vec2 a_TexCoord; varying vec2 v_TexCoord;\n"
                                      "void main() { gl_Position = vec4(a_Vertex, 0.0, 1.0); v_TexCoord = a_TexCoord; }\n";
    static const char* const fragment = "varying vec2 v_TexCoord; uniform sampler2D u_Tex0;\n"
                                        "void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord); }\n";
    std::vector<PainterShaderProgramPtr> programs;
    for (size_t i = 0; i < ShaderManager::kBuiltInCount; ++i) {
        PainterShaderProgramPtr program(new PainterShaderProgram);
        program->addShaderFromSource(Shader::Vertex, vertex);
        program->addShaderFromSource(Shader::Fragment, fragment);
        program->link();
        programs.push_back(program);
    }
    benchmark::DoNotOptimize(programs.data());
}

void BM_ShaderManagerInit(benchmark::State& state)
{
    if (!graphics()) {
        state.SkipWithError("no GL context with shaders on $DISPLAY");
        return;
    }
    FloorRatio ratio("over_minimal_programs", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [] {
                g_shaders.init();
                g_shaders.terminate();
            },
            minimalPrograms);
    }
    ratio.report(state, ShaderManager::kBuiltInCount);
}
BENCHMARK(BM_ShaderManagerInit)->Unit(benchmark::kMillisecond);

} // namespace
