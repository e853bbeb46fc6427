/*
 * Forward-declares the graphics classes and names shared pointers to some of them, so a header can
 * mention these types without including their definitions. Images, textures, frame buffers and
 * shaders are held through stdext::shared_object_ptr, coordinate buffers through std::shared_ptr;
 * the painters and managers get no alias here.
 */
#pragma once

#include "framework/stdext/shared_object.h"

#include <memory>

class Graphics;
class Painter;
class PainterOGL;
class PainterOGL1;
class PainterOGL2;
class CoordsBuffer;
class Image;
class Texture;
class AnimatedTexture;
class TextureManager;
class FrameBuffer;
class FrameBufferManager;
class Shader;
class ShaderProgram;
class PainterShaderProgram;

using ImagePtr = stdext::shared_object_ptr<Image>;
using TexturePtr = stdext::shared_object_ptr<Texture>;
using AnimatedTexturePtr = stdext::shared_object_ptr<AnimatedTexture>;
using FrameBufferPtr = stdext::shared_object_ptr<FrameBuffer>;
using ShaderPtr = stdext::shared_object_ptr<Shader>;
using ShaderProgramPtr = stdext::shared_object_ptr<ShaderProgram>;
using PainterShaderProgramPtr = stdext::shared_object_ptr<PainterShaderProgram>;
// Fonts and widgets share their prepared geometry between owners.
using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;
