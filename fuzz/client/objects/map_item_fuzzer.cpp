// Item records come from map files, which anyone can hand out. Any node tree must read without a
// crash: records that make no sense end their item with the error line and the rest goes on.
// Whatever was read saves as a node tree that reads back to the same items: saving that again
// gives the very same bytes.
//
// Input: a node tree as it stands in a map file from its first 0xFE; the root and every node
// below it are read as item nodes.
#include "framework/stdext/exception.h"
#include "framework/core/BinaryTree.h"
#include "framework/core/FileStream.h"
#include "framework/core/OutputBinaryTree.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/session/Game.h"

#include "support/FuzzItemsFile.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Contents deeper than this are left out, as a map reader bounds its own recursion.
constexpr int kMaxDepth = 32;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

ItemPtr readItem(const BinaryTreePtr& node, int depth)
{
    node->getU8(); // the node type: any type is read as an item here
    ItemPtr item = Item::createKsb(node->getU16());
    item->unserializeItem(node);
    if (depth < kMaxDepth) {
        for (const BinaryTreePtr& child : node->getChildren()) {
            try {
                item->addContainerItem(readItem(child, depth + 1));
            } catch (const stdext::exception&) {
                // A broken child ends its own reading only.
            }
        }
    }
    return item;
}

std::string save(const ItemPtr& item)
{
    FileStreamPtr out(new FileStream("saved", std::string(), true));
    item->serializeItem(OutputBinaryTreePtr(new OutputBinaryTree(out)));
    out->seek(0);
    std::string bytes(out->size(), '\0');
    out->read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

ItemPtr load(const std::string& bytes)
{
    FileStreamPtr in(new FileStream("map", bytes));
    return readItem(in->getBinaryTree(), 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static bool loaded = [] {
        // Item types 100 to 110, one writable, so that server ids and texts survive a save.
        workspace.writePlain("/items.ksb", FuzzItemsFile::bytes(100, 110, 0, 105));
        g_game.setClientVersion(1090);
        // The session gives every supported version its common features; these inputs choose their own.
        g_game.resetFeatures();
        g_things.init();
        g_things.loadKsb("/items.ksb");
        return g_things.isKsbLoaded();
    }();
    check(loaded);

    ItemPtr item;
    try {
        item = load(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const stdext::exception&) {
        // Not a node tree at all: the map reader gives up on it.
    }
    if (item) {
        const std::string saved = save(item);
        const ItemPtr again = load(saved);
        check(save(again) == saved);
    }
    FuzzLog::forget();
    return 0;
}
