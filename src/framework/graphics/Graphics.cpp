/*
 * Brings OpenGL up for the renderer and takes it down again. The order in init matters: GLEW
 * first, then the painter engines, then the limits read from the driver, then the choice of
 * engine, and last the texture and frame buffer managers. The capability answers combine GLEW's
 * flags with members filled there, so they mean something only after init. A new size goes to both
 * engines, while viewport and flush calls reach only the selected one through g_painter.
 */
#include "framework/graphics/Graphics.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/FrameBufferManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/TextureManager.h"
#include "framework/graphics/ogl/PainterOGL1.h"
#include "framework/graphics/ogl/PainterOGL2.h"

#include <GL/glew.h>

#include <algorithm>

Graphics g_graphics;
Painter* g_painter = nullptr;
PainterOGL1* g_painterOGL1 = nullptr;
PainterOGL2* g_painterOGL2 = nullptr;

namespace {

std::string glString(GLenum name)
{
    // glGetString answers null on failure, for instance without a current context, and a
    // std::string must not be built from null.
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

}

void Graphics::init()
{
    g_logger.info(stdext::format("GPU %s", glString(GL_RENDERER)));
    g_logger.info(stdext::format("OpenGL %s", glString(GL_VERSION)));

    // GLEW fills its function pointers and version flags here, so each GLEW_ test and each call
    // newer than OpenGL 1.1 has to come later.
    const GLenum err = glewInit();
    if (err != GLEW_OK)
        g_logger.fatal(stdext::format("Unable to init GLEW: %s", reinterpret_cast<const char*>(glewGetErrorString(err))));

    // The EXT entry points have the signatures of the core ones; everything else calls the core
    // names.
    if (GLEW_EXT_framebuffer_object && !GLEW_ARB_framebuffer_object) {
        // GLEW's core names stand for function pointers, which is why they can be assigned. A
        // context that offers both extensions keeps the core ones.
        glGenFramebuffers = glGenFramebuffersEXT;
        glDeleteFramebuffers = glDeleteFramebuffersEXT;
        glBindFramebuffer = glBindFramebufferEXT;
        glFramebufferTexture2D = glFramebufferTexture2DEXT;
        glCheckFramebufferStatus = glCheckFramebufferStatusEXT;
        glGenerateMipmap = glGenerateMipmapEXT;
    }

    g_painterOGL1 = new PainterOGL1;
    g_painterOGL1->resetState();

    // Without OpenGL 2.0 the pointer stays null, which is what the engine selection tests for.
    if (GLEW_VERSION_2_0)
        g_painterOGL2 = new PainterOGL2;

    glEnable(GL_BLEND);

    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // The value -1 means no limit is known yet; after that the smaller one wins. A stored 4096
    // stays when the driver reports 16384, and a stored 8192 drops to 4096 when the driver reports
    // that.
    if (m_maxTextureSize == -1 || maxTextureSize < m_maxTextureSize)
        m_maxTextureSize = maxTextureSize;

    // The foreground cache is a texture of the window's size, which may grow to the display's.
    const Size displaySize = g_window.getDisplaySize();
    // With a limit of 2048 a display of 2560 x 1440 turns the cache off, since one side too long
    // is enough.
    if (m_maxTextureSize < displaySize.width() || m_maxTextureSize < displaySize.height())
        m_cacheBackbuffer = false;

    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    m_alphaBits = alphaBits;

    m_alive = true;
    selectPainterEngine(EngineAny);

    g_textures.init();
    g_framebuffers.init();
}

void Graphics::terminate()
{
    // Fonts hold textures and the FreeType library: they go while the context still lives.
    g_fonts.terminate();
    g_framebuffers.terminate();
    g_textures.terminate();

    // Out of the globals first: objects that die with a painter look for painters to forget
    // them in.
    PainterOGL2* painterOGL2 = g_painterOGL2;
    g_painterOGL2 = nullptr;
    delete painterOGL2;
    PainterOGL1* painterOGL1 = g_painterOGL1;
    g_painterOGL1 = nullptr;
    delete painterOGL1;

    // Cleared after the managers and engines are gone, so that what they release still finds
    // isAlive true and may delete its GL objects.
    m_alive = false;
    g_painter = nullptr;
}

void Graphics::resize(const Size& size)
{
    // The engine that is not selected takes the size as well, so a later switch finds it up to
    // date.
    m_viewportSize = size;
    if (g_painterOGL1)
        g_painterOGL1->setResolution(size);
    if (g_painterOGL2)
        g_painterOGL2->setResolution(size);
}

bool Graphics::isPainterEngineAvailable(int engine)
{
    if (engine == EngineOpenGL2)
        return g_painterOGL2 != nullptr;
    if (engine == EngineOpenGL1)
        return g_painterOGL1 != nullptr;
    // EngineAny ends here too and answers false, although selectPainterEngine accepts it.
    return false;
}

// Takes the requested engine if it exists, OpenGL 2 first for EngineAny, and otherwise the one
// that does exist. The answer tells whether the request was met, not whether drawing is possible:
// asking for OpenGL 2 when only OpenGL 1 exists selects OpenGL 1 and returns false.
bool Graphics::selectPainterEngine(int engine)
{
    Painter* painter = nullptr;
    Painter* fallbackPainter = nullptr;
    int fallbackEngine = EngineAny;

    if (g_painterOGL2) {
        if (engine == EngineOpenGL2 || engine == EngineAny) {
            painter = g_painterOGL2;
            m_selectedPainterEngine = EngineOpenGL2;
        } else {
            fallbackPainter = g_painterOGL2;
            fallbackEngine = EngineOpenGL2;
        }
    }

    if (g_painterOGL1) {
        if (!painter && (engine == EngineOpenGL1 || engine == EngineAny)) {
            painter = g_painterOGL1;
            m_selectedPainterEngine = EngineOpenGL1;
        } else if (!painter) {
            // A number that names neither engine passes both blocks, and this fallback replaces
            // the one set above, so OpenGL 1 is taken when both exist.
            fallbackPainter = g_painterOGL1;
            fallbackEngine = EngineOpenGL1;
        }
    }

    if (!painter) {
        painter = fallbackPainter;
        m_selectedPainterEngine = fallbackEngine;
    }
    if (!painter) {
        g_logger.fatal("Neither OpenGL 1.0 nor OpenGL 2.0 painter engine is supported by your platform, try updating your graphics drivers "
                       "or your hardware and then run again.");
        return false;
    }

    // The old engine is unbound before the new one is bound. g_painter moves only after bind
    // returns, so inside bind the new engine's isCurrent is still false.
    if (painter != g_painter) {
        if (g_painter)
            g_painter->unbind();
        painter->bind();
        g_painter = painter;
    }

    if (engine == EngineAny)
        return true;
    return m_selectedPainterEngine == engine;
}

bool Graphics::canCacheBackbuffer() { return m_alphaBits != 0 && GLEW_VERSION_1_4 && m_cacheBackbuffer; }

bool Graphics::canUseShaders()
{
    // Depends on the selected engine, so the answer can change after a switch. The
    // m_shouldUseShaders wish is not part of it.
    return m_selectedPainterEngine != EngineOpenGL1 && GLEW_ARB_vertex_program && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader;
}

std::string Graphics::getVendor() { return glString(GL_VENDOR); }

std::string Graphics::getRenderer() { return glString(GL_RENDERER); }

std::string Graphics::getVersion() { return glString(GL_VERSION); }

void Graphics::setViewportRect(int x, int y, int width, int height)
{
    if (g_painter)
        g_painter->setViewportRect(Rect(x, y, width, height));
}

std::vector<uint8_t> Graphics::readScreenPixels(const Size& size)
{
    // Negative sides count as 0, and the sides are widened before they are multiplied so that the
    // product does not overflow an int. A size of 1920 x 1080 gives 8294400 bytes.
    std::vector<uint8_t> pixels(size_t(std::max(0, size.width())) * size_t(std::max(0, size.height())) * 4);
    if (pixels.empty())
        return pixels;
    // Draws still held in a batch would be missing from the pixels read below.
    if (g_painter)
        g_painter->flush();
    // Rows of the painter's own uploads are packed the same way; here no row is padded.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void Graphics::setWindowIcon(const std::string& file)
{
    static const Image::WindowPixelsRule IconRule { "unable to load icon file %s", "the app icon must have 4 channels", Size(), "" };
    if (std::optional<PixelBuffer> icon = Image::loadForWindow(file, IconRule, __PRETTY_FUNCTION__))
        g_window.setIcon(*icon);
}

bool Graphics::canUseVertexArrays() { return GLEW_VERSION_1_1 && m_useVertexArrays; }

// Either extension is enough, because init points the core names at the EXT functions when only
// those exist.
bool Graphics::canUseFBO() { return (GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_object) && m_useFrameBufferObjects; }

bool Graphics::canUseNonPowerOfTwoTextures() { return GLEW_ARB_texture_non_power_of_two && m_useNonPowerOfTwoTextures; }

bool Graphics::canUseHardwareMipmaps() { return (GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_object) && m_useHardwareMipmaps; }

bool Graphics::canUseClampToEdge() { return GLEW_VERSION_1_2 && m_useClampToEdge; }

bool Graphics::canUseBlendEquation() { return GLEW_VERSION_1_4; }

bool Graphics::canUseBlendFuncSeparate() { return GLEW_VERSION_1_4; }

bool Graphics::hasOpenGL12() { return GLEW_VERSION_1_2; }

void Graphics::forEachPainter(const std::function<void(PainterOGL*)>& callback)
{
    if (g_painterOGL1)
        callback(g_painterOGL1);
    if (g_painterOGL2)
        callback(g_painterOGL2);
}
