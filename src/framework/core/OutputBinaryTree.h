#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Point.h"
#include "framework/core/FileStream.h"

#include <cstdint>
#include <string>

class OutputBinaryTree;
using OutputBinaryTreePtr = stdext::shared_object_ptr<OutputBinaryTree>;

// Writes nodes of the node-tree format into a stream: startNode, the payload, the children, then
// endNode. Nesting is not tracked; balancing the nodes is the caller's duty.
class OutputBinaryTree : public stdext::shared_object {
public:
    explicit OutputBinaryTree(const FileStreamPtr& fin);
    ~OutputBinaryTree() override;

    void startNode(uint8_t node);
    void endNode();

    void addU8(uint8_t v);
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void addString(const std::string& v);
    void addPos(uint16_t x, uint16_t y, uint8_t z);
    void addPoint(const Point& point);

private:
    // Payload bytes: each 0xFD, 0xFE or 0xFF goes out behind an escape 0xFD.
    void write(const uint8_t* data, size_t size);

    FileStreamPtr m_fin;
};
