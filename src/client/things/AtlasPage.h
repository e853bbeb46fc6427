#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Point.h"
#include "framework/util/Size.h"
#include "framework/graphics/declarations.h"

#include <vector>

class AtlasPage;
using AtlasPagePtr = stdext::shared_object_ptr<AtlasPage>;

// One texture shared by the phase atlases of many frame groups, placed in shelves as each is
// first drawn, so that the frames of a map floor share a texture and the painter sends them in
// one call. A page lives while a group placed in it does; its space is never handed back, as
// groups go away all together when the thing data is unloaded. Main thread, with a graphics
// manager alive.
class AtlasPage : public stdext::shared_object {
public:
    // The side of a page in pixels: kSide, or the largest texture GL takes when that is smaller.
    static constexpr int kSide = 2048;
    static int side();

    // Copies the image into a page with room for it, opening a new page when none has; the
    // image's top-left lands at origin. Null when the image is larger than a page or no texture
    // could be made.
    static AtlasPagePtr place(const ImagePtr& image, Point& origin);

    ~AtlasPage() override;

    const TexturePtr& getTexture() const { return m_texture; }

private:
    // A row of the page: images of at most its height side by side from the left.
    struct Shelf {
        int top;
        int height;
        int used;
    };

    explicit AtlasPage(int side);
    bool reserve(const Size& size, Point& origin);

    TexturePtr m_texture;
    int m_side;
    int m_shelvesBottom = 0;
    std::vector<Shelf> m_shelves;
};
