// The sprite file comes from the data directory, which anyone can replace. Any bytes must load
// or fail through the loader's error line, and every decode must answer a whole 32 x 32 image or
// null without reading outside the file; a failed load leaves nothing to decode.
//
// Input: byte 0 bit 0 switches u32 counts (feature 18), bit 1 the alpha channel (feature 56); the
// rest is the sprite file before enciphering.
#include "framework/graphics/Image.h"

#include "client/things/SpriteManager.h"
#include "client/session/Game.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void checkSprite(int id, bool alpha)
{
    ImagePtr image = g_sprites.getSpriteImage(id);
    if (!image)
        return;
    check(id >= 1 && id <= g_sprites.getSpritesCount());
    check(image->getWidth() == 32 && image->getHeight() == 32 && image->getBpp() == 4);
    check(image->getPixels().size() == 32 * 32 * 4);
    if (!alpha) {
        for (size_t i = 3; i < image->getPixels().size(); i += 4)
            check(image->getPixels()[i] == 0 || image->getPixels()[i] == 255);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzWorkspace workspace;

    g_game.resetFeatures();
    g_game.setFeature(Kzn::GameSpritesU32, data[0] & 1);
    const bool alpha = data[0] & 2;
    g_game.setFeature(Kzn::GameSpritesAlphaChannel, alpha);
    workspace.writeEncoded("/fuzz.espx", std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    const bool loaded = g_sprites.loadSpr("/fuzz");
    check(loaded == g_sprites.isLoaded());
    if (!loaded) {
        check(g_sprites.getSpritesCount() == 0 && g_sprites.getSprSignature() == 0);
        check(!g_sprites.getSpriteImage(1));
    } else {
        const int count = g_sprites.getSpritesCount();
        for (int id = -1; id <= std::min(count, 300) + 1; ++id)
            checkSprite(id, alpha);
        const int past = count == std::numeric_limits<int>::max() ? count : count + 1;
        for (int id : { count, past, std::numeric_limits<int>::max() })
            checkSprite(id, alpha);
    }
    g_sprites.unload();
    check(!g_sprites.getSpriteImage(1));
    FuzzLog::forget();
    return 0;
}
