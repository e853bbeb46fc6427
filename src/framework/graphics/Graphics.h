#pragma once

#include "framework/util/Size.h"
#include "framework/graphics/declarations.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The graphics manager. After the window has made its OpenGL context current, init loads the
// entry points, reports the GPU, makes the painter engines, probes the limits and selects the
// painter all drawing goes through (g_painter); terminate releases every graphics resource
// before the context goes away. The capability answers below combine what the context offers
// with the manager's switches; the other graphics classes ask them instead of the context.
// Main thread only, with the context current.
class Graphics {
public:
    enum PainterEngine { EngineAny = 0, EngineOpenGL1 = 1, EngineOpenGL2 = 2 };

    void init();
    void terminate();
    // The window's drawable size, for both painters.
    void resize(const Size& size);

    bool isPainterEngineAvailable(int engine);
    bool selectPainterEngine(int engine);
    int getPainterEngine() const { return m_selectedPainterEngine; }

    bool canCacheBackbuffer();
    bool canUseShaders();
    bool shouldUseShaders() const { return m_shouldUseShaders; }
    void setShouldUseShaders(bool enable) { m_shouldUseShaders = enable; }

    const Size& getViewportSize() const { return m_viewportSize; }
    std::string getVendor();
    std::string getRenderer();
    std::string getVersion();
    void setViewportRect(int x, int y, int width, int height);
    // RGBA bytes of the rectangle (0, 0, size) of what GL draws into now (the window's back
    // buffer, or a bound frame buffer object), rows bottom-up as GL keeps them. Empty for an
    // empty size.
    std::vector<uint8_t> readScreenPixels(const Size& size);

    // The window's icon from an image file (by resource name): it must have 4 channels. A file
    // that cannot be loaded or used is logged and the icon stays.
    void setWindowIcon(const std::string& file);

    void setFloorShadowing(bool enable) { m_floorShadowing = enable; }
    bool isFloorShadowing() const { return m_floorShadowing; }
    void setEffectsOpacity(float opacity) { m_effectsOpacity = opacity; }
    float getEffectsOpacity() const { return m_effectsOpacity; }
    void setAdvancedShaders(bool enable) { m_advancedShaders = enable; }
    bool isAdvancedShaders() const { return m_advancedShaders; }
    void setStandardColorMinimap(bool enable) { m_standardColorMinimap = enable; }
    bool isStandardColorMinimap() const { return m_standardColorMinimap; }
    // Textures already smooth stay smooth.
    void setBilinearFiltering(bool enable) { m_useBilinearFiltering = enable; }

    // Switches no script reaches; they are on unless the engine is told otherwise (the paths
    // without these capabilities are exercised through them).
    void setUseVertexArrays(bool enable) { m_useVertexArrays = enable; }
    void setUseFrameBufferObjects(bool enable) { m_useFrameBufferObjects = enable; }
    void setUseNonPowerOfTwoTextures(bool enable) { m_useNonPowerOfTwoTextures = enable; }
    void setUseHardwareMipmaps(bool enable) { m_useHardwareMipmaps = enable; }
    void setUseClampToEdge(bool enable) { m_useClampToEdge = enable; }

    bool canUseVertexArrays();
    bool canUseFBO();
    bool canUseNonPowerOfTwoTextures();
    bool canUseHardwareMipmaps();
    bool canUseClampToEdge();
    bool canUseBilinearFiltering() const { return m_useBilinearFiltering; }
    bool canUseBlendEquation();
    bool canUseBlendFuncSeparate();
    bool hasOpenGL12();

    int getMaxTextureSize() const { return m_maxTextureSize; }
    int getAlphaBits() const { return m_alphaBits; }
    // GL objects may be deleted only while this holds.
    bool isAlive() const { return m_alive; }

    // Both painter engines that exist, OpenGL 1 first.
    void forEachPainter(const std::function<void(PainterOGL*)>& callback);

private:
    Size m_viewportSize;
    int m_maxTextureSize = -1;
    int m_alphaBits = 0;
    float m_effectsOpacity = 0.0f;
    bool m_standardColorMinimap = false;
    bool m_floorShadowing = false;
    bool m_alive = false;
    bool m_useVertexArrays = true;
    bool m_useFrameBufferObjects = true;
    bool m_useBilinearFiltering = true;
    bool m_useNonPowerOfTwoTextures = true;
    bool m_useHardwareMipmaps = true;
    bool m_useClampToEdge = true;
    bool m_shouldUseShaders = true;
    bool m_cacheBackbuffer = true;
    bool m_advancedShaders = true;
    int m_selectedPainterEngine = EngineAny;
};

extern Graphics g_graphics;
