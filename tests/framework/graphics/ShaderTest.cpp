/*
 * Compiles, links and draws with small GLSL programs on a real OpenGL 2 context, checking results
 * through pixels, the captured log and GL's own state. Several tests change GL directly, behind
 * the wrapper classes. If the change survives the next wrapper call, that call was skipped because
 * of a cached value; if it is overwritten, there was an upload or a bind. Time comes from a manual
 * clock, so values that depend on it are exact.
 */
#include "framework/graphics/Shader.h"

#include "framework/core/ResourceManager.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/graphics/ogl/PainterOGL2.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <GL/glew.h>

using namespace embr::test;

namespace {

// Shared by the test programs. It uses the painter's attribute and matrix names, so that a program
// built here can be drawn with through g_painter.
const char* const kVertex = R"(
attribute highp vec2 a_Vertex;
attribute highp vec2 a_TexCoord;
uniform highp mat3 u_TransformMatrix;
uniform highp mat3 u_ProjectionMatrix;
uniform highp mat3 u_TextureMatrix;
varying highp vec2 v_TexCoord;
void main()
{
    gl_Position = vec4((u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex, 1.0)).xy, 0.0, 1.0);
    v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord, 1.0)).xy;
}
)";

// Leaves the program unlinked; that happens in an explicit link or on first use. The results of
// adding the shaders are not checked here, so a source that does not compile shows up later.
PainterShaderProgramPtr makeProgram(const std::string& fragment)
{
    PainterShaderProgramPtr program(new PainterShaderProgram);
    program->addShaderFromSource(Shader::Vertex, kVertex);
    program->addShaderFromSource(Shader::Fragment, fragment);
    return program;
}

// The first component of a uniform; room for the largest one (a 4x4 matrix), since GL writes them all.
float uniformValue(uint32_t program, const char* name)
{
    // A name that is not an active uniform has location -1. GL then writes nothing and the result
    // stays -1.
    float value[16] = { -1 };
    glGetUniformfv(program, glGetUniformLocation(program, name), value);
    return value[0];
}

class ShaderTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so this one has to
        // stop by itself before touching the painter.
        if (HasFatalFailure())
            return;
        if (!g_painterOGL2)
            GTEST_SKIP() << "no programs below OpenGL 2.0";
        g_graphics.selectPainterEngine(Graphics::EngineOpenGL2);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed or skipped, when there may be no context.
        // Otherwise the painter lets go of the test's program before the base class cleans up.
        if (hasContext())
            g_painter->setShaderProgram(nullptr);
        GlTest::TearDown();
    }
};

// Desktop GLSL before 1.30 has no precision qualifiers, so a pass means that sources in the OpenGL
// ES style can be handed over as they are.
TEST_F(ShaderTest, PrecisionQualifiersCompileOnDesktopGl)
{
    ShaderPtr shader(new Shader(Shader::Fragment));
    EXPECT_TRUE(shader->compileSourceCode(
        "uniform lowp vec4 c;\nvarying mediump vec2 t;\nvoid main() { highp float x = t.x; gl_FragColor = c * x; }\n"));
    EXPECT_EQ(shader->getShaderType(), Shader::Fragment);
}

TEST_F(ShaderTest, CompileErrorsAreLoggedWithTheInfoLog)
{
    ShaderPtr shader(new Shader(Shader::Vertex));
    EXPECT_FALSE(shader->compileSourceCode("void main() { this is not glsl }"));
    EXPECT_NE(shader->infoLog(), "");

    // Capturing starts after the direct compile above, so the logged error belongs to
    // addShaderFromSource. A shader that fails there is not attached.
    LogCapture log;
    PainterShaderProgramPtr program(new PainterShaderProgram);
    EXPECT_FALSE(program->addShaderFromSource(Shader::Fragment, "void main() { nope(); }"));
    EXPECT_TRUE(log.contains("ERROR: failed to compile shader: ")) << log.text();
    EXPECT_TRUE(program->getShaders().empty());
}

TEST_F(ShaderTest, SourceFilesComeThroughTheResourceManager)
{
    DataDir data;
    data.dir().write("shaders/fill.frag", "void main() { gl_FragColor = vec4(1.0); }\n");
    ShaderPtr shader(new Shader(Shader::Fragment));
    EXPECT_TRUE(shader->compileSourceFile("/shaders/fill.frag"));

    LogCapture log;
    EXPECT_FALSE(shader->compileSourceFile("/shaders/missing.frag"));
    EXPECT_TRUE(log.contains("ERROR: unable to load shader source form file '/shaders/missing.frag': ")) << log.text();
}

TEST_F(ShaderTest, AProgramThatDoesNotLinkWarnsOnEveryDrawAndDrawsNothing)
{
    // Declared, never defined: compiles, fails at link time.
    PainterShaderProgramPtr program = makeProgram("lowp vec4 missing();\nvoid main() { gl_FragColor = missing(); }\n");
    // Both shaders compiled and were attached, so the failure below is one of linking.
    ASSERT_EQ(program->getShaders().size(), 2u);
    LogCapture log;
    EXPECT_FALSE(program->link());
    EXPECT_TRUE(log.contains("WARNING: ")) << log.text();
    EXPECT_TRUE(log.contains("[C++]: ShaderProgram::link")) << log.text();
    // Drops the warning of the explicit link, leaving the two draws to account for the count. Two
    // warnings mean that the second draw tried to link again.
    log.clear();

    g_painter->setShaderProgram(program);
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    int warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line.find("[C++]: ShaderProgram::link") != std::string::npos;
    EXPECT_EQ(warnings, 2) << log.text();
    EXPECT_EQ(pixel(1, 1), rgba(0, 0, 0));
    EXPECT_FALSE(program->isLinked());
}

TEST_F(ShaderTest, BindingTheCurrentProgramAndReleasingNoneCostNothing)
{
    PainterShaderProgramPtr program = makeProgram("void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(program->bind());
    EXPECT_EQ(ShaderProgram::getCurrentProgramId(), program->getProgramId());
    // GL loses the program without ShaderProgram knowing. bind still succeeds but leaves GL at 0,
    // which shows that it compares with its remembered id and skips the GL call.
    glUseProgram(0);
    EXPECT_TRUE(program->bind());
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);

    // The first release makes the remembered id 0. The second then has nothing to do, so the
    // program set directly in GL stays.
    ShaderProgram::release();
    glUseProgram(program->getProgramId());
    ShaderProgram::release();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<uint32_t>(current), program->getProgramId());
    // Brings GL back in line with what ShaderProgram remembers, since a later release would not do
    // it.
    glUseProgram(0);
}

TEST_F(ShaderTest, ACurrentProgramThatGoesAwayIsNoLongerCurrent)
{
    PainterShaderProgramPtr program = makeProgram("void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(program->bind());
    // Destroys the program while it is bound. If its id stayed on record, a new program given the
    // same id would pass for bound and its draw would go wrong.
    program.reset();
    // GL may give the id to the next program; it must still be bound when used.
    EXPECT_EQ(ShaderProgram::getCurrentProgramId(), 0u);
    PainterShaderProgramPtr next = makeProgram("void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    g_painter->setShaderProgram(next);
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(1, 1), rgba(0, 255, 0));
}

TEST_F(ShaderTest, UniformsAreUploadedOnlyWhenTheyChange)
{
    ManualClock clock;
    // The comparison with u_Time does not affect the picture but keeps the uniform active; GL
    // drops unused ones and they could not be read back.
    PainterShaderProgramPtr program = makeProgram("uniform lowp vec4 u_Color;\nuniform float u_Time;\nvoid main() { gl_FragColor = "
                                                  "u_Color; if (u_Time < -1000.0) gl_FragColor = vec4(0.0); }\n");
    g_painter->setShaderProgram(program);
    g_painter->setColor(Color(1.0f, 0.5f, 0.0f));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    // The direct glUniform4f below writes to whichever program GL has current, so it relies on
    // this draw having left the program bound.
    const uint32_t id = program->getProgramId();
    EXPECT_FLOAT_EQ(uniformValue(id, "u_Color"), 1.0f);

    // Changed behind the painter's back: a draw with the same state does not upload again.
    glUniform4f(glGetUniformLocation(id, "u_Color"), 0.0f, 0.0f, 1.0f, 1.0f);
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(1, 1), rgba(0, 0, 255));

    // 0.5 and 0.501 are both 127 in eight bits.
    g_painter->setColor(Color(1.0f, 0.501f, 0.0f));
    // 0.5 * 255 = 127.5 and 0.501 * 255 = 127.755, both cut to 127. The colour counts as unchanged
    // and the blue stays.
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(1, 1), rgba(0, 0, 255));
    // 1.0 and 0.999 are 255 and 254.
    g_painter->setColor(Color(0.999f, 0.501f, 0.0f));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(near(pixel(1, 1), rgba(254, 127, 0), 1));

    // u_Time follows the clock from the program's start.
    const float before = uniformValue(id, "u_Time");
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_FLOAT_EQ(uniformValue(id, "u_Time"), before);
    clock.advance(1500);
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    // 1500 ms on the manual clock are 1.5 in the uniform, which counts seconds.
    EXPECT_NEAR(uniformValue(id, "u_Time"), before + 1.5f, 1e-3);
}

TEST_F(ShaderTest, EachProgramKeepsItsOwnCopies)
{
    PainterOGL2* painter = g_painterOGL2;
    g_painter->setColor(Color(0.0f, 1.0f, 0.0f));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    // White leaves the painter's colour as it is when multiplied, so the pixel shows the textured
    // program's own copy of green.
    const TexturePtr texture(new Texture(solidImage(Size(2, 2), rgba(255, 255, 255))));
    g_painter->drawTexturedRect(Rect(10, 0, 4, 4), texture);
    EXPECT_EQ(painter->getSolidColorProgram()->getColor(), Color(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(painter->getTexturedProgram()->getColor(), Color(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(pixel(11, 1), rgba(0, 255, 0));
}

TEST_F(ShaderTest, RelinkingRestartsTimeAndUploadsTheCachedValues)
{
    ManualClock clock;
    PainterShaderProgramPtr program = makeProgram("uniform lowp vec4 u_Color;\nvoid main() { gl_FragColor = u_Color; }\n");
    g_painter->setShaderProgram(program);
    g_painter->setColor(Color(1.0f, 0.0f, 0.0f));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    // Moves the clock so that a start time kept from the first link would differ from the one
    // expected after relinking.
    clock.advance(3000);
    // A new shader makes the program unlinked; it links on its next use.
    ShaderPtr extra(new Shader(Shader::Vertex));
    ASSERT_TRUE(extra->compileSourceCode("void unused() {}\n"));
    program->addShader(extra);
    EXPECT_FALSE(program->isLinked());
    // With no program current, the next draw has to bind this one again, and binding is where it
    // links.
    ShaderProgram::release();
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(program->isLinked());
    EXPECT_FLOAT_EQ(program->getStartTime(), clock.micros() / 1e6f);
    // Linking resets uniforms to zero in GL. Red without another setColor means that the
    // remembered colour was uploaded again.
    EXPECT_EQ(pixel(1, 1), rgba(255, 0, 0));
}

TEST_F(ShaderTest, ExtraTexturesReachUnitsOneToThree)
{
    DataDir data;
    data.writePng("/blue.efx", solidImage(Size(2, 2), rgba(0, 0, 255)));
    data.writeFile("/garbage.efx", "not an image");

    // Shows the texture on unit 1. Adding unit 0 times 0.0 changes nothing in the result but keeps
    // u_Tex0 an active uniform.
    PainterShaderProgramPtr program
        = makeProgram("uniform sampler2D u_Tex0;\nuniform sampler2D u_Tex1;\nvarying highp vec2 v_TexCoord;\n"
                      "void main() { gl_FragColor = texture2D(u_Tex1, v_TexCoord) + texture2D(u_Tex0, v_TexCoord) * 0.0; }\n");
    LogCapture log;
    program->addMultiTexture("/blue");
    ASSERT_EQ(program->getMultiTextures().size(), 1u);
    EXPECT_TRUE(program->getMultiTextures()[0]->isSmooth());
    EXPECT_TRUE(program->getMultiTextures()[0]->isRepeat());
    // Not decodable: nothing added. Missing: the shared empty texture.
    program->addMultiTexture("/garbage");
    EXPECT_EQ(program->getMultiTextures().size(), 1u);
    program->addMultiTexture("/missing");
    ASSERT_EQ(program->getMultiTextures().size(), 2u);
    EXPECT_EQ(program->getMultiTextures()[1], g_textures.getEmptyTexture());
    // The same file may be added twice. This call fills the third and last place, and the next one
    // is refused with the error.
    program->addMultiTexture("/blue");
    program->addMultiTexture("/blue");
    EXPECT_EQ(program->getMultiTextures().size(), 3u);
    EXPECT_TRUE(log.contains("ERROR: cannot add more multi textures to shader, the max is 3")) << log.text();

    g_painter->setShaderProgram(program);
    const TexturePtr red(new Texture(solidImage(Size(2, 2), rgba(255, 0, 0))));
    g_painter->drawTexturedRect(Rect(0, 0, 4, 4), red);
    EXPECT_EQ(pixel(1, 1), rgba(0, 0, 255));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Later binds go to whichever unit is active, so the draw has to return to unit 0 after
    // setting up the others.
    EXPECT_EQ(active, GL_TEXTURE0);

    // Lets go of the painter's and the test's references and then of the cache, so that the
    // textures can be freed while the context still exists.
    g_painter->setShaderProgram(nullptr);
    program.reset();
    g_textures.clearCache();
}

}
