#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/DataBuffer.h"
#include "framework/util/Point.h"
#include "framework/core/FileStream.h"

#include <cstdint>
#include <string>
#include <vector>

// One node of the node-tree format of the item, map and map-cache files, read lazily from its
// stream. In the stream a node is 0xFE, its content, 0xFF; the content mixes payload bytes and
// complete child nodes, and a payload byte 0xFD, 0xFE or 0xFF is written behind an escape 0xFD.
// The payload (the node's own bytes, unescaped, children left out) is read on first use; the
// children share the stream and may be read in any order.
class BinaryTree : public stdext::shared_object {
public:
    static constexpr uint8_t kNodeEscape = 0xFD;
    static constexpr uint8_t kNodeStart = 0xFE;
    static constexpr uint8_t kNodeEnd = 0xFF;

    // The stream stands right after the node's 0xFE; nothing is read yet.
    explicit BinaryTree(const FileStreamPtr& fin);
    ~BinaryTree() override;

    void seek(uint32_t pos);
    void skip(uint32_t len);
    uint32_t tell();
    bool canRead();

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    // With length 0 a u16 length comes first.
    std::string getString(uint16_t length = 0);
    Point getPoint();

    std::vector<BinaryTreePtr> getChildren();

private:
    void unserialize();
    // The stream stands right after a 0xFE: moves it right after the matching 0xFF.
    void skipNodes();
    // Checks that count payload bytes remain at the read position and hands them out.
    const uint8_t* take(uint32_t count, const char* error);

    FileStreamPtr m_fin;
    DataBuffer<uint8_t> m_buffer;
    int64_t m_pos = -1; // -1 until the payload has been read
    uint32_t m_startPos = 0;
};
