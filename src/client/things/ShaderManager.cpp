/*
 * Builds the GLSL programs for items, maps and effects and keeps them by name. At start-up each
 * built-in program is assembled from the painter's fragment main, the shared inputs and its own
 * calculatePixel text; further programs can be made from fragment files. Both ways meet in
 * createProgram, which adds the standard vertex shader, runs the step that supplies the fragment
 * shader, and links. Uniforms particular to items or maps are bound only after that has succeeded.
 * Without shader support the built-in slots stay null.
 */
#include "client/things/ShaderManager.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Shader.h"
#include "framework/graphics/ogl/PainterOGL2ShaderSources.h"

ShaderManager g_shaders;

namespace {

// The painter's own texts are the standard vertex shader and fragment main of every program
// made here, so these programs take the painter's attributes, matrices and opacity as its own do.
const std::string& standardVertexShader()
{
    static const std::string text = std::string(glslMainWithTexCoordsVertexShader) + glslPositionOnlyVertexShader;
    return text;
}

// What every calculatePixel reads.
const char* const kPixelInputs = R"glsl(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
)glsl";

const char* const kTextured = R"glsl(
lowp vec4 calculatePixel()
{
    return texture2D(u_Tex0, v_TexCoord) * u_Color;
}
)glsl";

// The three weighted sums turn the colour brown, a tenth of the original is mixed back in, and the
// result is darkened to 0.8 with alpha untouched. Opaque white has its blue sum at 0.937, which
// becomes about 0.943 after the mix and 0.755 after darkening.
const char* const kSepia = R"glsl(
lowp vec4 calculatePixel()
{
    lowp vec4 c = texture2D(u_Tex0, v_TexCoord) * u_Color;
    lowp vec4 s = vec4(clamp(0.393 * c.r + 0.769 * c.g + 0.189 * c.b, 0.0, 1.0),
                       clamp(0.349 * c.r + 0.686 * c.g + 0.168 * c.b, 0.0, 1.0),
                       clamp(0.272 * c.r + 0.534 * c.g + 0.131 * c.b, 0.0, 1.0),
                       c.a);
    return mix(s, c, 0.1) * vec4(0.8, 0.8, 0.8, 1.0);
}
)glsl";

// Half the texel, half the colour, under the painter's colour. Every effect program declares
// `time`, which the drawing code sets on all of them alike; a pulse reads it as v, one cycle every
// 2π/3 seconds, and a solid tint leaves it unread.
std::string halfTint(const char* colour)
{
    // The argument is pasted in as a GLSL expression, so it may name v, which swings between 0 and
    // 1. For a white texel and vec3(v, 0.0, 0.0), the colour before u_Color moves between (0.5,
    // 0.5, 0.5) and (1.0, 0.5, 0.5).
    return stdext::format(R"glsl(
uniform lowp float time;
lowp vec4 calculatePixel()
{
    lowp vec4 tex = texture2D(u_Tex0, v_TexCoord);
    lowp float v = sin(3.0 * time) / 2.0 + 0.5;
    return vec4(mix(tex.rgb, %s, 0.5), tex.a) * u_Color;
}
)glsl",
        colour);
}

// The painter's colour is left out on purpose: the tint itself is the colour.
std::string pulsingTint(const char* rgb)
{
    // The argument is three comma-separated numbers, not a whole vec3. The tint multiplies the
    // texel, so black stays black, and it swings from the given colour to halfway towards white: a
    // component of 0.14 rises to 0.57 and returns.
    return stdext::format(R"glsl(
uniform lowp float time;
lowp vec4 calculatePixel()
{
    lowp vec4 tex = texture2D(u_Tex0, v_TexCoord);
    lowp float f = sin(3.0 * time) / 2.0 + 0.5;
    lowp vec3 k = mix(vec3(%s), vec3(1.0, 1.0, 1.0), f * 0.5);
    return tex * vec4(k, 1.0);
}
)glsl",
        rgb);
}

// Red climbs from 0 to 0.6 in the first half second, holds until 4.0, then falls by 0.6 a second,
// so it is 0.3 both at 0.25 and at 4.5. The mix weight stays at 0.2 throughout, so even with red
// at 0 the texel is darkened to 80 percent.
const char* const kFury = R"glsl(
uniform lowp float time;
lowp vec4 calculatePixel()
{
    lowp vec4 tex = texture2D(u_Tex0, v_TexCoord);
    lowp float red = 0.6;
    if (time <= 0.5)
        red = time / 0.5 * 0.6;
    else if (time > 4.0)
        red = 0.6 - (time - 4.0) * 0.6;
    return vec4(mix(tex.rgb, vec3(red, 0.0, 0.0), 0.2), tex.a) * u_Color;
}
)glsl";

// The second texture fades in to a weight of one half over the first 0.5 of `time` and fades out
// over the last 0.5 before `duration`; with a duration of 3.0, time 2.75 gives 0.25. Fully
// transparent texels are discarded first, otherwise the second texture would show outside the
// picture's outline. The drawing code must supply `duration` and the second texture as well as
// `time`.
const char* const kTextureEffect = R"glsl(
uniform lowp float time;
uniform lowp float duration;
uniform sampler2D u_Tex1;
lowp vec4 calculatePixel()
{
    lowp vec4 tex = texture2D(u_Tex0, v_TexCoord);
    if (tex.a == 0.0)
        discard;
    lowp float fade = 0.5;
    lowp float m = 0.5;
    if (time < fade)
        m = 0.5 * time / fade;
    else if (time > duration - fade)
        m = 0.5 - 0.5 * (time - (duration - fade)) / fade;
    return mix(tex, texture2D(u_Tex1, v_TexCoord * 3.0), m) * u_Color;
}
)glsl";

// Ten octaves of trilinear value noise over a fixed 800 x 600 frame, drifting with `time`.
const char* const kFog = R"glsl(
uniform lowp float time;
uniform lowp float opacity;
const highp vec2 resolution = vec2(800.0, 600.0);

highp float hash(highp vec3 c)
{
    return fract(sin(dot(c, vec3(23452.9898, 72358.233, 243.5651))) * 438.5453123);
}

highp float noise(highp vec3 point)
{
    highp vec3 i = floor(point);
    highp vec3 f = fract(point);
    highp vec3 w = f * f * (3.0 - 2.0 * f);
    highp float x00 = mix(hash(i + vec3(0.0, 0.0, 0.0)), hash(i + vec3(1.0, 0.0, 0.0)), w.x);
    highp float x10 = mix(hash(i + vec3(0.0, 1.0, 0.0)), hash(i + vec3(1.0, 1.0, 0.0)), w.x);
    highp float x01 = mix(hash(i + vec3(0.0, 0.0, 1.0)), hash(i + vec3(1.0, 0.0, 1.0)), w.x);
    highp float x11 = mix(hash(i + vec3(0.0, 1.0, 1.0)), hash(i + vec3(1.0, 1.0, 1.0)), w.x);
    return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

highp mat2 rotate(highp float angle)
{
    highp float c = cos(angle);
    highp float s = sin(angle);
    return mat2(c, s, -s, c);
}

highp float fbm(highp vec2 q, highp float t)
{
    highp float value = 0.0;
    highp float amplitude = 0.5;
    for (int octave = 0; octave < 10; ++octave) {
        value += amplitude * noise(vec3(q, t / 2.0));
        q = rotate(0.5) * q * 2.0 + vec2(100.0, 100.0);
        amplitude *= 0.5;
    }
    return value;
}

lowp vec4 calculatePixel()
{
    highp vec2 p = (gl_FragCoord.xy * 2.0 - resolution) / min(resolution.x, resolution.y);
    highp float f = fbm(p + vec2(time / 10.0, 0.0), time);
    highp vec3 colour = mix(vec3(0.201961, 0.219608, 0.666667), vec3(0.266667, 0.266667, 0.498039), clamp(4.0 * f * f, 0.0, 1.0));
    colour *= f * f * f + 0.6 * f * f + 0.5 * f;
    return mix(vec4(colour, 1.0), texture2D(u_Tex0, v_TexCoord) * u_Color, opacity);
}
)glsl";

struct BuiltInShader {
    // Becomes the key in the manager's map, so two rows with one name would leave only the later
    // one to be found by name.
    const char* name;
    // A string rather than a pointer, because the tint texts are put together at run time and the
    // table must own them.
    std::string calculatePixel;
};

// In creation order; the first two are the default item and map programs.
std::array<BuiltInShader, ShaderManager::kBuiltInCount> builtInShaders()
{
    // The number of rows must match kBuiltInCount: a missing row would leave a null name, which
    // init cannot turn into a string. Item and Map share one text but are separate programs, since
    // init binds the item id uniform on the first alone.
    return { {
        { "Item", kTextured },
        { "Map", kTextured },
        { "Sepia", kSepia },
        { "PulsingRed", halfTint("vec3(v, 0.0, 0.0)") },
        { "SolidRed", halfTint("vec3(0.75, 0.0, 0.0)") },
        { "PulsingBlue", halfTint("vec3(0.0, 0.0, v)") },
        { "SolidBlue", halfTint("vec3(0.0, 0.0, 0.75)") },
        { "SolidLightBlue", halfTint("vec3(0.51, 0.80, 0.96)") },
        { "SolidGreen", halfTint("vec3(0.0, 0.75, 0.0)") },
        { "OrvathFog", kFog },
        { "FurySpellShader", kFury },
        { "PulsingPink", pulsingTint("0.90, 0.14, 0.94") },
        { "PulsingYellow", pulsingTint("0.96, 1.0, 0.19") },
        { "PulsingPurple", pulsingTint("0.64, 0.18, 0.37") },
        { "PulsingBlack", pulsingTint("0.95, 0.95, 0.95") },
        { "TextureEffect", kTextureEffect },
    } };
}

}

void ShaderManager::init()
{
    if (!g_graphics.canUseShaders())
        return;
    const auto shaders = builtInShaders();
    for (size_t i = 0; i < shaders.size(); ++i) {
        // The inputs must come before the effect's text, as GLSL wants a variable declared before
        // it is used.
        const std::string code = std::string(glslMainFragmentShader) + kPixelInputs + shaders[i].calculatePixel;
        m_builtIn[i] = createFragmentShaderFromCode(shaders[i].name, code);
    }
    // The slot is null when its program failed to load or link.
    if (m_builtIn[0])
        m_builtIn[0]->bindItemIdUniform();
    ShaderProgram::release();
}

void ShaderManager::terminate()
{
    // The slots and the map hold separate references to the built-in programs, so both must let go
    // before a program can be freed; one still held elsewhere lives on.
    for (PainterShaderProgramPtr& shader : m_builtIn)
        shader.reset();
    m_shaders.clear();
}

PainterShaderProgramPtr ShaderManager::createShader(const std::string& name)
{
    if (!g_graphics.canUseShaders()) {
        g_logger.error(stdext::format("unable to create shader '%s', shaders are not supported", name));
        return nullptr;
    }
    // The program is registered while still empty and replaces any earlier one of that name.
    // Whoever calls this directly must add the shaders and link before drawing with it.
    PainterShaderProgramPtr shader(new PainterShaderProgram);
    m_shaders[name] = shader;
    return shader;
}

PainterShaderProgramPtr ShaderManager::createFragmentShader(const std::string& name, const std::string& file)
{
    const std::string path = g_resources.guessFilePath(file, "frag");
    const std::string source = stdext::format("'%s' from source file '%s'", name, path);
    return createProgram(
        name,
        [&path](PainterShaderProgram& shader) {
            // Compiled here rather than through addShaderFromSource so that the compiler's log can
            // be reported; createProgram then adds its own load error, giving two messages for one
            // bad file.
            ShaderPtr fragment(new Shader(Shader::Fragment));
            if (!fragment->compileSourceFile(path)) {
                g_logger.error("failed to compile shader: " + fragment->infoLog());
                return false;
            }
            return shader.addShader(fragment);
        },
        "unable to load fragment shader " + source, stdext::format("unable to link shader '%s' from file '%s'", name, path));
}

PainterShaderProgramPtr ShaderManager::createFragmentShaderFromCode(const std::string& name, const std::string& code)
{
    return createProgram(
        name, [&code](PainterShaderProgram& shader) { return shader.addShaderFromSource(Shader::Fragment, code); },
        stdext::format("unable to load fragment shader '%s'", name), stdext::format("unable to link shader '%s'", name));
}

PainterShaderProgramPtr ShaderManager::createProgram(const std::string& name, const std::function<bool(PainterShaderProgram&)>& addFragment,
    const std::string& loadError, const std::string& linkError)
{
    // The steps run in a fixed order, as linking needs both shaders attached. The fragment step is
    // a callback run before this method returns, which is why callers may capture their locals by
    // reference. Each caller words its own errors, so the log tells a file from built-in code.
    PainterShaderProgramPtr shader = createShader(name);
    if (!shader)
        return nullptr;
    shader->addShaderFromSource(Shader::Vertex, standardVertexShader());
    if (!addFragment(*shader)) {
        g_logger.error(loadError);
        return nullptr;
    }
    if (!shader->link()) {
        g_logger.error(linkError);
        return nullptr;
    }
    m_shaders[name] = shader;
    return shader;
}

PainterShaderProgramPtr ShaderManager::createItemShader(const std::string& name, const std::string& file)
{
    PainterShaderProgramPtr shader = createFragmentShader(name, file);
    // Uniform locations exist only in a linked program, so binding waits for a result that is not
    // null.
    if (shader)
        shader->bindItemIdUniform();
    return shader;
}

PainterShaderProgramPtr ShaderManager::createMapShader(const std::string& name, const std::string& file)
{
    PainterShaderProgramPtr shader = createFragmentShader(name, file);
    if (shader)
        shader->bindMapUniforms();
    return shader;
}

PainterShaderProgramPtr ShaderManager::getShader(const std::string& name)
{
    // A lookup with find leaves the map unchanged for an unknown name, where indexing would insert
    // a null entry.
    const auto it = m_shaders.find(name);
    return it != m_shaders.end() ? it->second : nullptr;
}
