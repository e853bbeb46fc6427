#pragma once

#include "framework/stdext/little_endian.h"
#include "framework/stdext/shared_object.h"
#include "framework/util/DataBuffer.h"
#include "framework/luaengine/LuaObject.h"

#include <cstdint>
#include <string>

struct PHYSFS_File;

class BinaryTree;
class FileStream;
using BinaryTreePtr = stdext::shared_object_ptr<BinaryTree>;
using FileStreamPtr = stdext::shared_object_ptr<FileStream>;

// The engine's binary reader and writer: either over an open PhysicsFS handle, or over bytes in
// memory ("caching"). A reading stream that starts caching loads the whole file and lets the
// handle go; a writing stream collects everything in memory and writes it out on flush. Every
// typed value is little-endian. Errors are stdext::exception texts that name the file.
class FileStream : public LuaObject {
public:
    FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable);
    // A memory stream holding a copy of the bytes, caching from the start.
    FileStream(std::string name, const std::string& buffer, bool writeable = false);
    ~FileStream() override;

    void cache();
    void close();
    void flush();

    // Whole items of size bytes each; the count of items read.
    uint32_t read(void* buffer, uint32_t size, uint32_t count = 1);
    uint32_t write(const void* buffer, uint32_t count);
    void seek(uint32_t pos);
    void skip(uint32_t len);
    uint32_t size();
    uint32_t tell();
    std::string name() const { return m_name; }

    // The node-tree reader scans files byte by byte: the cached case stays inline.
    uint8_t getU8()
    {
        if (m_caching && m_pos < m_data.size())
            return m_data[m_pos++];
        return readU8();
    }
    uint16_t getU16();
    uint32_t getU32();
    // A u16 length, then that many bytes; at most 8191 bytes.
    std::string getString();
    // The node tree whose root starts at the next byte (0xFE).
    BinaryTreePtr getBinaryTree();

    void addU8(uint8_t v);
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void addString(const std::string& v);

    [[noreturn]] void throwError(const std::string& message, bool physfsError = false);

private:
    // Checks that count bytes lie at the read position of the content and hands them out.
    const uint8_t* cachedBytes(uint32_t count);
    uint8_t readU8();
    // Where the typed writers put their bytes: at the position, as write() does.
    void putBytes(const uint8_t* data, size_t size) { write(data, static_cast<uint32_t>(size)); }
    void writeCached(const void* data, uint32_t count);
    void writeToHandle(const void* data, uint32_t count);
    void requireHandle(const char* message);

    std::string m_name;
    PHYSFS_File* m_fileHandle = nullptr;
    uint32_t m_pos = 0;
    bool m_writeable = false;
    bool m_caching = false;
    DataBuffer<uint8_t> m_data { 64 };
};
