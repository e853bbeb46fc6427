/*
 * Checks the shader manager against a live GL context: building the built-in programs, loading
 * shaders from files and from code, keeping uniform locations, and answering null when something
 * fails. The tests share the global manager, painter and graphics objects, so the fixture resets
 * them after each test. Pixel tests draw a small square through a program and compare its centre
 * with a colour worked out on the CPU; failure tests capture the log and then look at what stayed
 * registered. Every test but the last needs shader support, and the last one runs without it.
 */
#include "client/things/ShaderManager.h"

#include "framework/util/Color.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Shader.h"
#include "framework/graphics/Texture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

using namespace embr::test;

namespace {

// In the order of getBuiltInShaders(), because the init test walks both with one index. A program
// added to or moved in the manager's list needs the same change here.
const char* const kBuiltInNames[] = { "Item", "Map", "Sepia", "PulsingRed", "SolidRed", "PulsingBlue", "SolidBlue", "SolidLightBlue",
    "SolidGreen", "OrvathFog", "FurySpellShader", "PulsingPink", "PulsingYellow", "PulsingPurple", "PulsingBlack", "TextureEffect" };

// A whole fragment shader as a file holds it.
const char* const kTintFile = R"(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
uniform float u_ItemId;
uniform vec2 u_MapCenterCoord;
uniform vec2 u_MapGlobalCoord;
uniform float u_MapZoom;
void main()
{
    gl_FragColor = texture2D(u_Tex0, v_TexCoord) * u_Color;
    gl_FragColor.r = clamp(u_ItemId / 255.0 + u_MapCenterCoord.x + u_MapGlobalCoord.y + u_MapZoom, 0.0, 1.0);
}
)";

// For the one test that assembles a program by hand instead of through the manager. The varying
// v_TexCoord must keep the name and type that kTintFile reads, or the two shaders will not link
// together.
const char* const kStandardVertex = R"(
attribute highp vec2 a_Vertex;
attribute highp vec2 a_TexCoord;
uniform highp mat3 u_TransformMatrix;
uniform highp mat3 u_ProjectionMatrix;
uniform highp mat3 u_TextureMatrix;
varying highp vec2 v_TexCoord;
void main()
{
    gl_Position = vec4(u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex, 1.0), 1.0);
    v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord, 1.0)).xy;
}
)";

// Compiles, but a program needs a main to link.
const char* const kNoMain = "lowp vec4 calculatePixel() { return vec4(1.0); }\n";

float uniformValue(uint32_t program, const char* name, int component = 0)
{
    // Sixteen floats hold the largest float uniform, a mat4, since GL writes as many values as the
    // uniform has. For an unknown name the location is -1, GL writes nothing and component 0 stays
    // -1; the other components start at 0, so there a missing uniform reads as 0.
    float value[16] = { -1 };
    glGetUniformfv(program, glGetUniformLocation(program, name), value);
    return value[component];
}

// The first component of a uniform by its location.
float uniformAt(uint32_t program, int location)
{
    float value[16] = { -1 };
    glGetUniformfv(program, location, value);
    return value[0];
}

// Fixture for a GL context plus a temporary data directory. Tests call needShaders() first and
// return if it says false, then either init() the built-in programs or create their own.
class ShaderManagerTest : public WithDataDir<GlTest> {
protected:
    void TearDown() override
    {
        // Comes before the base TearDown because deleting GL programs needs the context that made
        // them. The painter lets go of its program first, so it does not hold one past
        // terminate(). Without a context there is nothing to release.
        if (hasContext()) {
            g_painter->setShaderProgram(nullptr);
            g_shaders.terminate();
        }
        WithDataDir<GlTest>::TearDown();
    }

    // The tests of real programs need the shader painter; the cut-down contexts check only
    // the refusals below.
    bool needShaders()
    {
        if (!g_graphics.canUseShaders()) {
            // Marks the test as failed rather than skipped, so a context that lacks shaders cannot
            // pass unnoticed. ADD_FAILURE also works in a function that returns a value, which the
            // ASSERT macros do not.
            ADD_FAILURE() << "the shader painter is not available on this context: " << g_graphics.getVersion();
            return false;
        }
        return true;
    }

    // Draws a 16 x 16 square of one colour through the program and reads its centre.
    Rgba drawThrough(const PainterShaderProgramPtr& program, const Rgba& colour, const std::function<void()>& setUniforms = {})
    {
        // One colour throughout, so filtering and the exact texture coordinate cannot change the
        // sampled value.
        const TexturePtr texture(new Texture(solidImage(Size(4, 4), colour)));
        // White leaves the texel as it is in programs that multiply by u_Color.
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        g_painter->setShaderProgram(program);
        if (setUniforms) {
            // glUniform calls write to the program in use, so it has to be bound before the
            // callback sets anything.
            program->bind();
            setUniforms();
        }
        // Covers 8 to 24 on both axes, which puts the pixel read below, (16, 16), in the middle
        // and away from the edges.
        g_painter->drawTexturedRect(Rect(8, 8, 16, 16), texture);
        g_painter->setShaderProgram(nullptr);
        return pixel(16, 16);
    }

    // The name is relative to the data directory and has no leading slash: "shaders/tint.frag"
    // here is "/shaders/tint.frag" to the manager.
    void writeShader(const std::string& name, const std::string& text) { m_data->dir().write(name, text); }
};

// Clamps before scaling so the cast cannot wrap, then rounds to nearest: 0.5 gives 127.5 and so
// 128.
uint8_t to8(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

TEST_F(ShaderManagerTest, InitBuildsEveryBuiltInProgramAndLeavesNoneInUse)
{
    if (!needShaders())
        return;
    // Has to exist before init(), so that a compile or link message from a built-in program is
    // caught by the empty-log check.
    LogCapture log;
    g_shaders.init();
    EXPECT_EQ(log.text(), "");
    const auto& builtIn = g_shaders.getBuiltInShaders();
    for (size_t i = 0; i < builtIn.size(); ++i) {
        SCOPED_TRACE(kBuiltInNames[i]);
        ASSERT_TRUE(builtIn[i]);
        EXPECT_TRUE(builtIn[i]->isLinked());
        EXPECT_EQ(g_shaders.getShader(kBuiltInNames[i]), builtIn[i]);
    }
    EXPECT_EQ(g_shaders.getDefaultItemShader(), g_shaders.getShader("Item"));
    EXPECT_EQ(g_shaders.getDefaultMapShader(), g_shaders.getShader("Map"));
    EXPECT_NE(g_shaders.getShader("Item"), g_shaders.getShader("Map"));
    // Checks both the id the wrapper remembers and the one GL reports, as the two could disagree.
    // Starting current at -1 keeps a failed query from passing as 0.
    EXPECT_EQ(ShaderProgram::getCurrentProgramId(), 0u);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);

    // TearDown calls terminate() again after this, so a second call in a row has to work.
    g_shaders.terminate();
    EXPECT_FALSE(g_shaders.getDefaultItemShader());
    EXPECT_FALSE(g_shaders.getShader("Sepia"));
}

struct DrawCase {
    const char* name;
    Rgba expected;
};

class BuiltInDrawTest : public ShaderManagerTest, public ::testing::WithParamInterface<DrawCase> { };

// The source texel (200, 100, 50): each program's pixel worked out on the CPU from its formula.
TEST_P(BuiltInDrawTest, DrawsItsFormulaOverAKnownTexture)
{
    if (!needShaders())
        return;
    g_shaders.init();
    PainterShaderProgramPtr program = g_shaders.getShader(GetParam().name);
    ASSERT_TRUE(program);
    EXPECT_TRUE(near(drawThrough(program, rgba(200, 100, 50)), GetParam().expected, 2));
}

// Mixes the channels into a sepia tone, blends 90% of it with 10% of the source and darkens the
// result to 80%. For (200, 100, 50) the red tone is about 0.647, then (0.582 + 0.078) * 0.8 =
// 0.528, or 135; the whole pixel is (135, 114, 86).
Rgba sepiaOf(float r, float g, float b)
{
    const float sr = std::clamp(0.393f * r + 0.769f * g + 0.189f * b, 0.0f, 1.0f);
    const float sg = std::clamp(0.349f * r + 0.686f * g + 0.168f * b, 0.0f, 1.0f);
    const float sb = std::clamp(0.272f * r + 0.534f * g + 0.131f * b, 0.0f, 1.0f);
    auto channel = [](float s, float c) { return to8((0.9f * s + 0.1f * c) * 0.8f); };
    return rgba(channel(sr, r), channel(sg, g), channel(sb, b));
}

// Averages the source with the tint. SolidRed on (200, 100, 50) gives red (0.784 + 0.75) / 2 =
// 0.767, or 196, and halves the others to 50 and 25.
Rgba tintOf(float r, float g, float b, float tr, float tg, float tb)
{
    return rgba(to8((r + tr) / 2), to8((g + tg) / 2), to8((b + tb) / 2));
}

// The source texel on the 0 to 1 scale that a shader samples; it must match the colour passed to
// drawThrough() above.
const float kR = 200 / 255.0f, kG = 100 / 255.0f, kB = 50 / 255.0f;

// Item and Map should return the texel unchanged under the white painter colour. The case name
// becomes part of the test name, so it may hold only letters, digits and underscores and must be
// unique.
INSTANTIATE_TEST_SUITE_P(Programs, BuiltInDrawTest,
    ::testing::Values(DrawCase { "Item", rgba(200, 100, 50) }, DrawCase { "Map", rgba(200, 100, 50) },
        DrawCase { "Sepia", sepiaOf(kR, kG, kB) }, DrawCase { "SolidRed", tintOf(kR, kG, kB, 0.75f, 0, 0) },
        DrawCase { "SolidLightBlue", tintOf(kR, kG, kB, 0.51f, 0.80f, 0.96f) }),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

TEST_F(ShaderManagerTest, PulsingProgramsRepeatEveryThirdOfTwoPi)
{
    if (!needShaders())
        return;
    g_shaders.init();
    for (const char* name : { "PulsingRed", "PulsingPink" }) {
        SCOPED_TRACE(name);
        PainterShaderProgramPtr program = g_shaders.getShader(name);
        ASSERT_TRUE(program);
        // The time is set inside the callback because drawThrough() binds the program just before
        // running it.
        auto at = [&](float time) { return drawThrough(program, rgba(200, 100, 50), [&] { program->setUniformValue("time", time); }); };
        const float period = 2.0f * static_cast<float>(M_PI) / 3.0f;
        const Rgba start = at(0.2f);
        EXPECT_TRUE(near(at(0.2f + period), start, 1));
        EXPECT_TRUE(near(at(0.2f + 3 * period), start, 1));
        // Half a period on, the colour must differ; otherwise a program that ignores time would
        // pass the two checks above. The start of 0.2 matters too: a sine begun at 0 is back at 0
        // after half a period.
        EXPECT_FALSE(near(at(0.2f + period / 2), start, 4));
    }
}

TEST_F(ShaderManagerTest, ShadersFromFilesResolveTheirNameAndKeepTheirUniformLocations)
{
    if (!needShaders())
        return;
    writeShader("shaders/tint.frag", kTintFile);
    LogCapture log;
    // The three calls load one file, named with and without its extension, so ".frag" is added
    // only where it is absent.
    PainterShaderProgramPtr item = g_shaders.createItemShader("tint item", "/shaders/tint");
    PainterShaderProgramPtr map = g_shaders.createMapShader("tint map", "/shaders/tint.frag");
    PainterShaderProgramPtr plain = g_shaders.createFragmentShader("tint", "/shaders/tint");
    EXPECT_EQ(log.text(), "");
    ASSERT_TRUE(item);
    ASSERT_TRUE(map);
    ASSERT_TRUE(plain);
    EXPECT_EQ(g_shaders.getShader("tint item"), item);
    EXPECT_EQ(g_shaders.getShader("tint map"), map);

    EXPECT_GE(item->getItemIdLocation(), 0);
    // The file declares and uses the map uniforms as well, so GL keeps them active. A -1 here
    // therefore means that createItemShader() did not ask for them, not that they are missing from
    // the program; the same holds for the other -1 checks.
    EXPECT_EQ(item->getMapZoomLocation(), -1);
    EXPECT_GE(map->getMapCenterCoordLocation(), 0);
    EXPECT_GE(map->getMapGlobalCoordLocation(), 0);
    EXPECT_GE(map->getMapZoomLocation(), 0);
    EXPECT_EQ(map->getItemIdLocation(), -1);
    EXPECT_EQ(plain->getItemIdLocation(), -1);
    EXPECT_EQ(plain->getMapCenterCoordLocation(), -1);

    // The item id reaches the program through its kept location.
    EXPECT_TRUE(near(drawThrough(item, rgba(0, 100, 50), [&] { glUniform1f(item->getItemIdLocation(), 128.0f); }), rgba(128, 100, 50), 2));
    // Reads the stored value as well as the pixel. The pixel's red is 128 / 255 plus map uniforms
    // that GL starts at 0, and the source red of 0 leaves the id as its only origin.
    EXPECT_FLOAT_EQ(uniformAt(item->getProgramId(), item->getItemIdLocation()), 128.0f);
}

TEST_F(ShaderManagerTest, TwoFloatUniformsAreSetByName)
{
    if (!needShaders())
        return;
    writeShader("map.frag", kTintFile);
    PainterShaderProgramPtr map = g_shaders.createMapShader("map", "/map");
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->bind());
    // Two different values show up swapped components, and both are exact in binary, as is 2.5.
    map->setUniformValue("u_MapCenterCoord", 0.25f, 0.75f);
    map->setUniformValue("u_MapZoom", 2.5f);
    EXPECT_FLOAT_EQ(uniformValue(map->getProgramId(), "u_MapCenterCoord", 0), 0.25f);
    EXPECT_FLOAT_EQ(uniformValue(map->getProgramId(), "u_MapCenterCoord", 1), 0.75f);
    EXPECT_FLOAT_EQ(uniformValue(map->getProgramId(), "u_MapZoom"), 2.5f);
    // This test bound the program directly rather than through the painter, so it also releases it
    // itself.
    ShaderProgram::release();
}

// Asked for before the program links, the locations come with the link.
TEST_F(ShaderManagerTest, ItemAndMapLocationsAreLookedUpWhenTheProgramLinks)
{
    if (!needShaders())
        return;
    writeShader("tint.frag", kTintFile);
    PainterShaderProgramPtr program(new PainterShaderProgram);
    ASSERT_TRUE(program->addShaderFromSource(Shader::Vertex, std::string(kStandardVertex)));
    ShaderPtr fragment(new Shader(Shader::Fragment));
    // The shader class takes the full file name, extension included, unlike the manager's calls
    // with "/tint".
    ASSERT_TRUE(fragment->compileSourceFile("/tint.frag"));
    program->addShader(fragment);
    // GL assigns uniform locations at link time, so these calls can only note the request; link()
    // then fills the locations in.
    program->bindItemIdUniform();
    program->bindMapUniforms();
    EXPECT_EQ(program->getItemIdLocation(), -1);
    EXPECT_EQ(program->getMapZoomLocation(), -1);
    ASSERT_TRUE(program->link());
    EXPECT_GE(program->getItemIdLocation(), 0);
    EXPECT_GE(program->getMapCenterCoordLocation(), 0);
    EXPECT_GE(program->getMapGlobalCoordLocation(), 0);
    EXPECT_GE(program->getMapZoomLocation(), 0);
    EXPECT_EQ(program->getMapZoomLocation(), glGetUniformLocation(program->getProgramId(), "u_MapZoom"));
}

TEST_F(ShaderManagerTest, ExtraTexturesAreCleared)
{
    if (!needShaders())
        return;
    g_shaders.init();
    writePng("/effects/sparkle.efx", solidImage(Size(4, 4), rgba(0, 255, 0)));
    PainterShaderProgramPtr effect = g_shaders.getShader("TextureEffect");
    ASSERT_TRUE(effect);
    effect->addMultiTexture("/effects/sparkle");
    effect->addMultiTexture("/effects/sparkle");
    // The same path added twice counts twice: the list does not merge duplicates.
    ASSERT_EQ(effect->getMultiTextures().size(), 2u);
    effect->clearMultiTextures();
    EXPECT_TRUE(effect->getMultiTextures().empty());
    // Clearing empties the list but leaves the program able to take textures again.
    effect->addMultiTexture("/effects/sparkle");
    EXPECT_EQ(effect->getMultiTextures().size(), 1u);
}

// One way for a shader file to fail. Each entry of lines is looked for as a substring of the log,
// so an entry can stop where the driver's or the system's own wording begins.
struct FailureCase {
    const char* name;
    const char* file; // as the script names it; its text below is written as file + ".frag"
    const char* text; // null: no file at all
    std::vector<std::string> lines;
};

class ShaderFileFailureTest : public ShaderManagerTest, public ::testing::WithParamInterface<FailureCase> { };

// Each failure answers null, logs its lines and leaves the program that createShader registered.
TEST_P(ShaderFileFailureTest, AnswersNullAndKeepsTheUnlinkedProgramRegistered)
{
    if (!needShaders())
        return;
    const FailureCase& c = GetParam();
    // Drops the leading slash for the data directory: "/broken" is written as "broken.frag".
    if (c.text)
        writeShader(std::string(c.file).substr(1) + ".frag", c.text);
    LogCapture log;
    EXPECT_FALSE(g_shaders.createFragmentShader(c.name, c.file));
    for (const std::string& line : c.lines)
        EXPECT_TRUE(log.contains(line)) << line << "\nin:\n" << log.text();
    PainterShaderProgramPtr registered = g_shaders.getShader(c.name);
    ASSERT_TRUE(registered);
    // Finding a program by name does not prove it can draw; callers need isLinked() to tell.
    EXPECT_FALSE(registered->isLinked());
}

// The cases stop at successive stages: no file to read, source that does not compile, and source
// that compiles but has no main to link. The last expects only the link message.
INSTANTIATE_TEST_SUITE_P(Failures, ShaderFileFailureTest,
    ::testing::Values(FailureCase { "missing", "/nowhere", nullptr,
                          { "ERROR: unable to load shader source form file '/nowhere.frag': ", "ERROR: failed to compile shader: ",
                              "ERROR: unable to load fragment shader 'missing' from source file '/nowhere.frag'" } },
        FailureCase { "broken", "/broken", "void main() { this is not glsl }\n",
            { "ERROR: failed to compile shader: 0:", "ERROR: unable to load fragment shader 'broken' from source file '/broken.frag'" } },
        FailureCase { "nolink", "/nolink", kNoMain, { "ERROR: unable to link shader 'nolink' from file '/nolink.frag'" } }),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ShaderManagerTest, ShadersFromCodeReportTheirFailuresByName)
{
    if (!needShaders())
        return;
    LogCapture log;
    EXPECT_FALSE(g_shaders.createFragmentShaderFromCode("broken", "void main() { nope(); }\n"));
    EXPECT_TRUE(log.contains("ERROR: failed to compile shader: ")) << log.text();
    // The newline right after the name pins the end of the message, so the longer wording used for
    // files would not match.
    EXPECT_TRUE(log.contains("ERROR: unable to load fragment shader 'broken'\n")) << log.text();
    EXPECT_FALSE(g_shaders.createFragmentShaderFromCode("nolink", kNoMain));
    EXPECT_TRUE(log.contains("ERROR: unable to link shader 'nolink'\n")) << log.text();
    for (const char* name : { "broken", "nolink" }) {
        ASSERT_TRUE(g_shaders.getShader(name)) << name;
        EXPECT_FALSE(g_shaders.getShader(name)->isLinked()) << name;
    }

    // A working program under a used name replaces the failed one.
    PainterShaderProgramPtr fixed = g_shaders.createFragmentShaderFromCode("nolink", "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(g_shaders.getShader("nolink"), fixed);
    EXPECT_TRUE(fixed->isLinked());
    // Looking up an unknown name answers null and does not create a program.
    EXPECT_FALSE(g_shaders.getShader("never made"));
}

// The fixed-function painter runs no programs; on the cut-down contexts there is no shader
// painter at all.
TEST_F(ShaderManagerTest, WithoutShaderSupportEveryProgramIsNull)
{
    // Where shaders work, switching to the OpenGL 1 engine turns them off; a context without them
    // is already in the wanted state.
    if (g_graphics.canUseShaders()) {
        ASSERT_TRUE(useEngine(Engine::OpenGL1));
    }
    ASSERT_FALSE(g_graphics.canUseShaders());
    LogCapture log;
    g_shaders.init();
    // init() stays silent without shader support, whereas creating a shader by name below logs an
    // error.
    EXPECT_EQ(log.text(), "");
    for (const PainterShaderProgramPtr& program : g_shaders.getBuiltInShaders())
        EXPECT_FALSE(program);
    EXPECT_FALSE(g_shaders.getShader("Sepia"));
    EXPECT_FALSE(g_shaders.getDefaultMapShader());

    EXPECT_FALSE(g_shaders.createShader("mine"));
    EXPECT_TRUE(log.contains("ERROR: unable to create shader 'mine', shaders are not supported")) << log.text();
    // The file exists, so the null answer below cannot come from a failed load.
    writeShader("tint.frag", kTintFile);
    // Drops the message about 'mine', leaving only what the next two calls log.
    log.clear();
    EXPECT_FALSE(g_shaders.createItemShader("tint", "/tint"));
    EXPECT_FALSE(g_shaders.createFragmentShaderFromCode("code", "void main() { gl_FragColor = vec4(1.0); }\n"));
    EXPECT_TRUE(log.contains("ERROR: unable to create shader 'tint', shaders are not supported")) << log.text();
    EXPECT_TRUE(log.contains("ERROR: unable to create shader 'code', shaders are not supported")) << log.text();
    // A refusal for lack of support registers nothing, unlike a compile or link failure, which
    // leaves an unlinked program under the name.
    EXPECT_FALSE(g_shaders.getShader("mine"));
    EXPECT_FALSE(g_shaders.getShader("tint"));
}

} // namespace
