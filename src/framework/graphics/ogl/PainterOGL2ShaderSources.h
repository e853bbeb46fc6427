#pragma once

// The built-in programs' texts. The compiler puts definitions of lowp, mediump and highp as
// empty words in front of each, so the precision qualifiers compile on desktop GL. The matrices
// arrive row-major and untransposed, which GLSL reads as their transposes: a matrix times a
// column vector is then the row vector times the matrix, and the transform acts before the
// projection as the painter composes them.

static const char* const glslMainVertexShader = R"glsl(
highp vec4 calculatePosition();
void main()
{
    gl_Position = calculatePosition();
}
)glsl";

static const char* const glslMainWithTexCoordsVertexShader = R"glsl(
attribute highp vec2 a_TexCoord;
uniform highp mat3 u_TextureMatrix;
varying highp vec2 v_TexCoord;
highp vec4 calculatePosition();
void main()
{
    gl_Position = calculatePosition();
    v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord, 1.0)).xy;
}
)glsl";

static const char* const glslPositionOnlyVertexShader = R"glsl(
attribute highp vec2 a_Vertex;
uniform highp mat3 u_TransformMatrix;
uniform highp mat3 u_ProjectionMatrix;
highp vec4 calculatePosition()
{
    return vec4(u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0), 1.0);
}
)glsl";

static const char* const glslMainFragmentShader = R"glsl(
uniform lowp float u_Opacity;
lowp vec4 calculatePixel();
void main()
{
    gl_FragColor = calculatePixel();
    gl_FragColor.a *= u_Opacity;
}
)glsl";

static const char* const glslTextureSrcFragmentShader = R"glsl(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
lowp vec4 calculatePixel()
{
    return texture2D(u_Tex0, v_TexCoord) * u_Color;
}
)glsl";

static const char* const glslSolidColorFragmentShader = R"glsl(
uniform lowp vec4 u_Color;
lowp vec4 calculatePixel()
{
    return u_Color;
}
)glsl";
