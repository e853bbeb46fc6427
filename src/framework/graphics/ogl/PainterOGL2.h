#pragma once

#include "framework/graphics/PainterOGL.h"

// The engine for the programmable pipeline. Every draw goes through a PainterShaderProgram: the
// one installed with setShaderProgram, or one of the two built-in programs (textured, solid
// colour). Vertices and texture coordinates are generic attributes 0 and 1; the painter's state
// reaches the program as uniforms, uploaded only where they differ from what that program last
// received.
class PainterOGL2 : public PainterOGL {
public:
    PainterOGL2();
    ~PainterOGL2() override;

    void bind() override;
    void unbind() override;

    void drawCoords(CoordsBuffer& coordsBuffer, DrawMode drawMode) override;

    bool hasShaders() override { return true; }

    void forgetShaderProgram(const PainterShaderProgram* program) override;

    const PainterShaderProgramPtr& getTexturedProgram() const { return m_drawTexturedProgram; }
    const PainterShaderProgramPtr& getSolidColorProgram() const { return m_drawSolidColorProgram; }

protected:
    void prepareTexturedDraw(Texture* texture) override;
    void prepareSolidDraw(bool fillCoords) override;

private:
    // Held draws were made with the program in use; another one sends them first.
    void useDrawProgram(PainterShaderProgram* program);

    PainterShaderProgram* m_drawProgram = nullptr;
    PainterShaderProgramPtr m_drawTexturedProgram;
    PainterShaderProgramPtr m_drawSolidColorProgram;
};

// Made by the graphics manager's init when the context offers OpenGL 2.0, null otherwise.
extern PainterOGL2* g_painterOGL2;
