// The node-tree reader on arbitrary bytes: every node is visited, its payload read with each kind
// of typed read, and every failure must be the reader's own exception.
#include "framework/core/BinaryTree.h"

#include "framework/stdext/exception.h"
#include "framework/core/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FileStreamPtr stream(new FileStream("fuzz", std::string(reinterpret_cast<const char*>(data), size)));
    try {
        std::vector<BinaryTreePtr> pending { stream->getBinaryTree() };
        while (!pending.empty()) {
            BinaryTreePtr node = pending.back();
            pending.pop_back();
            try {
                // The first byte picks how the payload is read, so every getter meets every shape.
                const uint8_t mode = node->canRead() ? node->getU8() : 0;
                while (node->canRead()) {
                    switch (mode % 6) {
                    case 0:
                        node->getU8();
                        break;
                    case 1:
                        node->getU16();
                        break;
                    case 2:
                        node->getU32();
                        break;
                    case 3:
                        node->getString();
                        break;
                    case 4:
                        node->getPoint();
                        break;
                    default:
                        node->skip(1 + mode % 7);
                        break;
                    }
                }
            } catch (const stdext::exception&) {
            }
            for (const BinaryTreePtr& child : node->getChildren())
                pending.push_back(child);
        }
    } catch (const stdext::exception&) {
    }
    return 0;
}
