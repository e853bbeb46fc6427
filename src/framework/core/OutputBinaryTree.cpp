/*
 * Serialises nodes into a stream so that markers stay distinct from data: startNode and endNode
 * put their marker bytes out raw, while everything else passes through write, which escapes it.
 */
#include "framework/core/OutputBinaryTree.h"

#include "framework/stdext/little_endian.h"
#include "framework/core/BinaryTree.h"

#include <functional>

OutputBinaryTree::OutputBinaryTree(const FileStreamPtr& fin)
    : m_fin(fin)
{
}

OutputBinaryTree::~OutputBinaryTree() = default;

void OutputBinaryTree::startNode(uint8_t node)
{
    m_fin->addU8(BinaryTree::kNodeStart);
    // Escaped like payload, so a node value equal to a marker cannot be taken for one.
    write(&node, 1);
}

void OutputBinaryTree::endNode() { m_fin->addU8(BinaryTree::kNodeEnd); }

void OutputBinaryTree::addU8(uint8_t v) { write(&v, 1); }

// Escaping works per byte, so the stored size varies: 0x00FE goes out as FD FE 00.
void OutputBinaryTree::addU16(uint16_t v) { stdext::put_le(std::bind_front(&OutputBinaryTree::write, this), v); }

void OutputBinaryTree::addU32(uint32_t v) { stdext::put_le(std::bind_front(&OutputBinaryTree::write, this), v); }

void OutputBinaryTree::addString(const std::string& v) { stdext::put_string16(std::bind_front(&OutputBinaryTree::write, this), v); }

void OutputBinaryTree::addPos(uint16_t x, uint16_t y, uint8_t z)
{
    addU16(x);
    addU16(y);
    addU8(z);
}

void OutputBinaryTree::addPoint(const Point& point)
{
    // Only the low eight bits of each coordinate are kept: 300 is stored as 44.
    addU8(static_cast<uint8_t>(point.x));
    addU8(static_cast<uint8_t>(point.y));
}

void OutputBinaryTree::write(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte == BinaryTree::kNodeEscape || byte == BinaryTree::kNodeStart || byte == BinaryTree::kNodeEnd)
            m_fin->addU8(BinaryTree::kNodeEscape);
        m_fin->addU8(byte);
    }
}
