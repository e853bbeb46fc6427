#include "client/things/AtlasPage.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include <algorithm>

namespace {

// The pages that may still have room, oldest first: a page takes itself out when it goes.
std::vector<AtlasPage*>& openPages()
{
    static std::vector<AtlasPage*> pages;
    return pages;
}

}

int AtlasPage::side() { return std::max(1, std::min(kSide, g_graphics.getMaxTextureSize())); }

AtlasPage::AtlasPage(int side)
    : m_side(side)
{
    // Transparent to begin with: sampling is exact at scale 1, but a page must not show whatever
    // memory GL handed out.
    m_texture = TexturePtr(new Texture(ImagePtr(new Image(Size(side, side))), false, false));
    m_texture->setSmooth(true);
    openPages().push_back(this);
}

AtlasPage::~AtlasPage()
{
    std::vector<AtlasPage*>& pages = openPages();
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

bool AtlasPage::reserve(const Size& size, Point& origin)
{
    // Phase atlases come in powers of two of 32-pixel cells: a shelf of a height takes images up
    // to half as tall before a shorter shelf opens, which bounds the height lost to half a shelf.
    for (Shelf& shelf : m_shelves) {
        if (size.height() <= shelf.height && size.height() * 2 > shelf.height && shelf.used + size.width() <= m_side) {
            origin = Point(shelf.used, shelf.top);
            shelf.used += size.width();
            return true;
        }
    }
    if (m_shelvesBottom + size.height() > m_side)
        return false;
    m_shelves.push_back({ m_shelvesBottom, size.height(), size.width() });
    origin = Point(0, m_shelvesBottom);
    m_shelvesBottom += size.height();
    return true;
}

AtlasPagePtr AtlasPage::place(const ImagePtr& image, Point& origin)
{
    if (!image || image->getBpp() != 4)
        return nullptr;
    const Size size = image->getSize();
    const int pageSide = side();
    if (size.width() <= 0 || size.height() <= 0 || size.width() > pageSide || size.height() > pageSide)
        return nullptr;
    AtlasPagePtr page;
    for (AtlasPage* open : openPages()) {
        if (open->m_side == pageSide && open->reserve(size, origin)) {
            page = AtlasPagePtr(open);
            break;
        }
    }
    if (!page) {
        page = AtlasPagePtr(new AtlasPage(pageSide));
        if (page->m_texture->isEmpty() || !page->reserve(size, origin))
            return nullptr;
    }
    if (!page->m_texture->uploadSubImage(origin, image))
        return nullptr;
    return page;
}
