/*
 * Reads one node of a nested, escaped byte format out of a shared stream. The first read of the
 * payload scans from the node's start, unescapes its own bytes into a buffer and jumps over child
 * nodes; later reads only move a position within that buffer. Finding the children is a separate
 * scan that leaves the read position alone. Both scans seek to the node's start first, because
 * other nodes move the same stream.
 */
#include "framework/core/BinaryTree.h"

#include "framework/stdext/exception.h"

BinaryTree::BinaryTree(const FileStreamPtr& fin)
    : m_fin(fin)
    , m_startPos(fin->tell())
{
}

BinaryTree::~BinaryTree() = default;

void BinaryTree::unserialize()
{
    if (m_pos != -1)
        return;
    m_fin->seek(m_startPos);
    // The payload buffer is only taken once the node is read: a file may hold a great many nodes
    // that nobody asks for.
    DataBuffer<uint8_t> payload(64);
    for (;;) {
        const uint8_t byte = m_fin->getU8();
        if (byte == kNodeEnd)
            break;
        if (byte == kNodeStart) {
            skipNodes();
            continue;
        }
        // The byte behind an escape is taken as it is: FD FF adds a single FF to the payload and
        // does not end the node.
        payload.add(byte == kNodeEscape ? m_fin->getU8() : byte);
    }
    // Stored only after the end marker was met. If the stream throws before that, the position
    // stays -1 and the next access starts over.
    m_buffer = std::move(payload);
    m_pos = 0;
}

void BinaryTree::skipNodes()
{
    // Counted rather than recursive: a hostile file may nest nodes as deep as it is long.
    uint64_t depth = 1;
    // For the bytes 01 FE 02 FF FF the depth goes 1, 2, 1, 0, and the stream stops right after the
    // last FF. An escaped byte is read and ignored, so it never counts as a marker.
    while (depth > 0) {
        const uint8_t byte = m_fin->getU8();
        if (byte == kNodeEscape)
            m_fin->getU8();
        else if (byte == kNodeStart)
            ++depth;
        else if (byte == kNodeEnd)
            --depth;
    }
}

std::vector<BinaryTreePtr> BinaryTree::getChildren()
{
    std::vector<BinaryTreePtr> children;
    m_fin->seek(m_startPos);
    for (;;) {
        const uint8_t byte = m_fin->getU8();
        if (byte == kNodeEnd)
            break;
        if (byte == kNodeEscape) {
            m_fin->getU8();
        } else if (byte == kNodeStart) {
            // The child records the stream position as its start, so it must be created before
            // skipNodes moves on.
            children.emplace_back(new BinaryTree(m_fin));
            skipNodes();
        }
    }
    return children;
}

void BinaryTree::seek(uint32_t pos)
{
    unserialize();
    // A position equal to the size is allowed: it is the end, where canRead gives false.
    if (pos > m_buffer.size())
        stdext::throw_exception("BinaryTree: seek failed");
    m_pos = pos;
}

void BinaryTree::skip(uint32_t len)
{
    unserialize();
    // Summed in 64 bits, so a large len cannot wrap around to a position inside the buffer.
    const uint64_t target = static_cast<uint64_t>(m_pos) + len;
    if (target > m_buffer.size())
        stdext::throw_exception("BinaryTree: seek failed");
    m_pos = static_cast<int64_t>(target);
}

uint32_t BinaryTree::tell()
{
    unserialize();
    return static_cast<uint32_t>(m_pos);
}

bool BinaryTree::canRead()
{
    unserialize();
    return m_pos < m_buffer.size();
}

const uint8_t* BinaryTree::take(uint32_t count, const char* error)
{
    unserialize();
    // The position never passes the size, so the subtraction cannot go below zero.
    if (count > m_buffer.size() - static_cast<uint64_t>(m_pos))
        stdext::throw_exception(error);
    const uint8_t* bytes = m_buffer.data() + m_pos;
    m_pos += count;
    return bytes;
}

uint8_t BinaryTree::getU8() { return *take(1, "BinaryTree: getU8 failed"); }

uint16_t BinaryTree::getU16() { return stdext::readULE16(take(2, "BinaryTree: getU16 failed")); }

uint32_t BinaryTree::getU32() { return stdext::readULE32(take(4, "BinaryTree: getU32 failed")); }

std::string BinaryTree::getString(uint16_t length)
{
    unserialize();
    // Remembered from before the length prefix, so a string that does not fit leaves the prefix
    // unread too. With length 0, the payload 02 00 41 42 gives "AB" and moves the position by 4.
    const int64_t start = m_pos;
    if (length == 0)
        length = getU16();
    if (length > m_buffer.size() - static_cast<uint64_t>(m_pos)) {
        m_pos = start;
        stdext::throw_exception("BinaryTree: getString failed: string length exceeded buffer size.");
    }
    const uint8_t* bytes = take(length, "BinaryTree: getString failed: string length exceeded buffer size.");
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

Point BinaryTree::getPoint()
{
    unserialize();
    // If only one byte is left, x is read and y throws; the position then returns to before x.
    const int64_t start = m_pos;
    try {
        const int x = getU8();
        const int y = getU8();
        return Point(x, y);
    } catch (...) {
        m_pos = start;
        throw;
    }
}
