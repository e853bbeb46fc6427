#include "framework/core/OutputBinaryTree.h"

#include "framework/core/BinaryTree.h"
#include "framework/stdext/exception.h"

OutputBinaryTree::OutputBinaryTree(const FileStreamPtr& fin) : m_fin(fin) {}

OutputBinaryTree::~OutputBinaryTree() = default;

void OutputBinaryTree::startNode(uint8_t node)
{
    m_fin->addU8(BinaryTree::NodeStart);
    write(&node, 1);
}

void OutputBinaryTree::endNode() { m_fin->addU8(BinaryTree::NodeEnd); }

void OutputBinaryTree::addU8(uint8_t v) { write(&v, 1); }

void OutputBinaryTree::addU16(uint16_t v)
{
    uint8_t bytes[2];
    stdext::writeULE16(bytes, v);
    write(bytes, 2);
}

void OutputBinaryTree::addU32(uint32_t v)
{
    uint8_t bytes[4];
    stdext::writeULE32(bytes, v);
    write(bytes, 4);
}

void OutputBinaryTree::addString(const std::string& v)
{
    if (v.size() > 0xFFFF)
        stdext::throw_exception("too long string");
    addU16(static_cast<uint16_t>(v.size()));
    write(reinterpret_cast<const uint8_t*>(v.data()), v.size());
}

void OutputBinaryTree::addPos(uint16_t x, uint16_t y, uint8_t z)
{
    addU16(x);
    addU16(y);
    addU8(z);
}

void OutputBinaryTree::addPoint(const Point& point)
{
    addU8(static_cast<uint8_t>(point.x));
    addU8(static_cast<uint8_t>(point.y));
}

void OutputBinaryTree::write(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte == BinaryTree::NodeEscape || byte == BinaryTree::NodeStart || byte == BinaryTree::NodeEnd)
            m_fin->addU8(BinaryTree::NodeEscape);
        m_fin->addU8(byte);
    }
}
