/*
 * Both overloads forward to the engine's virtual ones: a null texture draws nothing, and the
 * shader program is passed as a raw pointer without ownership.
 */
#include "framework/graphics/Painter.h"

#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"

void Painter::drawTexturedRect(const Rect& dest, const TexturePtr& texture)
{
    if (!texture)
        return;
    drawTexturedRect(dest, texture, Rect(Point(0, 0), texture->getSize()));
}

void Painter::setShaderProgram(const PainterShaderProgramPtr& shaderProgram) { setShaderProgram(shaderProgram.get()); }
