/*
 * Moves little-endian values, strings and raw bytes to and from a named file, over an open
 * PhysicsFS handle or a buffer in memory. m_caching picks the path: cached calls work on m_data at
 * m_pos, the others go straight to the handle and its own position. The cached arithmetic relies
 * on m_pos never passing m_data.size(). Cached writes reach the file only through flush(), and
 * close() drops the buffer, so a writer flushes before it closes.
 */
#include "framework/core/FileStream.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/BinaryTree.h"

#include <physfs.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Strings on the wire of these files never exceed this; a larger length is damage, not data.
constexpr uint32_t kMaxStringLength = 8191;

} // namespace

FileStream::FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable)
    : m_name(std::move(name))
    , m_fileHandle(fileHandle)
    , m_writeable(writeable)
{
}

FileStream::FileStream(std::string name, const std::string& buffer, bool writeable)
    : m_name(std::move(name))
    , m_writeable(writeable)
    , m_caching(true)
{
    if (buffer.size() > DataBuffer<uint8_t>::max_size)
        throwError("stream content too big");
    m_data.resize(static_cast<uint32_t>(buffer.size()));
    if (!buffer.empty())
        std::memcpy(m_data.data(), buffer.data(), buffer.size());
}

FileStream::~FileStream()
{
    // After the file system has shut down its handles are gone with it.
    if (!PHYSFS_isInit()) {
        m_fileHandle = nullptr;
        return;
    }
    // An exception leaving a destructor would end the program, so a failed close is swallowed
    // here; a caller who needs to know calls close() first.
    try {
        close();
    } catch (const stdext::exception&) {
    }
}

void FileStream::cache()
{
    // A writing stream loads nothing: only the mode changes, and later writes gather in memory. A
    // reader that is already cached has no handle left, so a second call does nothing.
    m_caching = true;
    if (m_writeable || !m_fileHandle)
        return;

    // The position is taken before the seek to 0, which would lose it. It becomes m_pos, so a
    // caller who had read 12 bytes goes on at byte 12 of the buffer.
    PHYSFS_sint64 position = PHYSFS_tell(m_fileHandle);
    PHYSFS_sint64 length = PHYSFS_fileLength(m_fileHandle);
    if (position < 0 || length < 0 || length > DataBuffer<uint8_t>::max_size || !PHYSFS_seek(m_fileHandle, 0))
        throwError("unable to read file data", true);
    m_data.resize(static_cast<uint32_t>(length));
    if (length > 0 && PHYSFS_readBytes(m_fileHandle, m_data.data(), static_cast<PHYSFS_uint64>(length)) != length)
        throwError("unable to read file data", true);
    m_pos = static_cast<uint32_t>(position);
    PHYSFS_close(m_fileHandle);
    m_fileHandle = nullptr;
}

void FileStream::close()
{
    if (m_fileHandle && PHYSFS_isInit()) {
        PHYSFS_File* handle = m_fileHandle;
        // Forgotten before the call, so that a failed close that throws does not leave the
        // destructor to close the same handle again.
        m_fileHandle = nullptr;
        if (!PHYSFS_close(handle))
            throwError("close failed", true);
    }
    m_data = DataBuffer<uint8_t>();
    m_pos = 0;
}

void FileStream::flush()
{
    if (!m_writeable)
        throwError("filestream is not writeable");
    if (!m_fileHandle)
        return;
    // The whole content is written from the start of the file each time, so a second flush
    // rewrites what the first one wrote and adds what came since. m_pos stays where it was.
    if (m_caching) {
        if (!PHYSFS_seek(m_fileHandle, 0))
            throwError("flush seek failed", true);
        if (PHYSFS_writeBytes(m_fileHandle, m_data.data(), m_data.size()) != static_cast<PHYSFS_sint64>(m_data.size()))
            throwError("flush write failed", true);
    }
    if (!PHYSFS_flush(m_fileHandle))
        throwError("flush failed", true);
}

uint32_t FileStream::read(void* buffer, uint32_t size, uint32_t count)
{
    if (!m_caching) {
        requireHandle("read failed");
        // Multiplied in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32.
        const uint64_t total = static_cast<uint64_t>(size) * count;
        PHYSFS_sint64 n = PHYSFS_readBytes(m_fileHandle, buffer, total);
        if (n < 0)
            throwError("read failed", true);
        return size ? static_cast<uint32_t>(static_cast<uint64_t>(n) / size) : 0;
    }
    if (size == 0)
        return 0;
    const uint32_t available = m_data.size() - m_pos;
    // Dividing what is left keeps the product within the buffer, whatever count is: with 10 bytes
    // left, size 4 and count 5, items is 2 and bytes 8.
    const uint32_t items = std::min<uint64_t>(count, available / size);
    const uint32_t bytes = items * size;
    if (bytes)
        std::memcpy(buffer, m_data.data() + m_pos, bytes);
    m_pos += bytes;
    return items;
}

uint32_t FileStream::write(const void* buffer, uint32_t count)
{
    if (m_caching)
        writeCached(buffer, count);
    else
        writeToHandle(buffer, count);
    return count;
}

void FileStream::seek(uint32_t pos)
{
    if (!m_caching) {
        requireHandle("seek failed");
        if (!PHYSFS_seek(m_fileHandle, pos))
            throwError("seek failed", true);
        return;
    }
    if (pos > m_data.size())
        throwError("seek failed");
    m_pos = pos;
}

void FileStream::skip(uint32_t len)
{
    // Added in 64 bits, so position 4294967290 plus 10 is refused instead of wrapping round to 4.
    const uint64_t target = static_cast<uint64_t>(tell()) + len;
    if (target > UINT32_MAX)
        throwError("seek failed");
    seek(static_cast<uint32_t>(target));
}

uint32_t FileStream::size()
{
    if (m_caching)
        return m_data.size();
    if (!m_fileHandle)
        return 0;
    const PHYSFS_sint64 length = PHYSFS_fileLength(m_fileHandle);
    return length < 0 ? 0 : static_cast<uint32_t>(length);
}

uint32_t FileStream::tell()
{
    if (m_caching)
        return m_pos;
    if (!m_fileHandle)
        return 0;
    const PHYSFS_sint64 position = PHYSFS_tell(m_fileHandle);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

const uint8_t* FileStream::cachedBytes(uint32_t count)
{
    // Compared with the bytes left, because adding count to m_pos could wrap. On failure the
    // position stays put. The pointer handed out leads into m_data, so it has to be used before
    // the buffer is resized.
    if (count > m_data.size() - m_pos)
        throwError("read failed");
    const uint8_t* bytes = m_data.data() + m_pos;
    m_pos += count;
    return bytes;
}

uint8_t FileStream::readU8()
{
    // getU8() serves cached bytes itself while some are left, so a cached stream arrives here only
    // at its end, and cachedBytes() throws.
    if (m_caching)
        return *cachedBytes(1);
    requireHandle("read failed");
    uint8_t v = 0;
    if (PHYSFS_readBytes(m_fileHandle, &v, 1) != 1)
        throwError("read failed", true);
    return v;
}

uint16_t FileStream::getU16()
{
    if (m_caching)
        return stdext::readULE16(cachedBytes(2));
    requireHandle("read failed");
    PHYSFS_uint16 v = 0;
    if (!PHYSFS_readULE16(m_fileHandle, &v))
        throwError("read failed", true);
    return v;
}

uint32_t FileStream::getU32()
{
    if (m_caching)
        return stdext::readULE32(cachedBytes(4));
    requireHandle("read failed");
    PHYSFS_uint32 v = 0;
    if (!PHYSFS_readULE32(m_fileHandle, &v))
        throwError("read failed", true);
    return v;
}

std::string FileStream::getString()
{
    const uint16_t length = getU16();
    if (length == 0)
        return {};
    // A 16-bit length can announce up to 65535 bytes, so it is checked before the text is
    // allocated or read. The two length bytes are already consumed by then.
    if (length > kMaxStringLength)
        throwError("read failed because string is too big");
    if (m_caching) {
        const uint8_t* bytes = cachedBytes(length);
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    requireHandle("read failed");
    std::string text(length, '\0');
    if (PHYSFS_readBytes(m_fileHandle, text.data(), length) != length)
        throwError("read failed", true);
    return text;
}

BinaryTreePtr FileStream::getBinaryTree()
{
    const uint8_t byte = getU8();
    if (byte != BinaryTree::kNodeStart)
        stdext::throw_exception(stdext::format("failed to read node start (getBinaryTree): %d", static_cast<int>(byte)));
    return BinaryTreePtr(new BinaryTree(FileStreamPtr(this)));
}

void FileStream::writeCached(const void* data, uint32_t count)
{
    // Writes over existing bytes and grows the buffer only for the rest: at position 8 of 10
    // bytes, 4 more end at 12, replacing two and adding two. The limit is checked first, so a
    // refused write changes nothing.
    const uint64_t end = static_cast<uint64_t>(m_pos) + count;
    if (end > DataBuffer<uint8_t>::max_size)
        throwError("write failed");
    if (end > m_data.size()) {
        m_data.reserve(static_cast<uint32_t>(end));
        m_data.resize(static_cast<uint32_t>(end));
    }
    if (count)
        std::memcpy(m_data.data() + m_pos, data, count);
    m_pos = static_cast<uint32_t>(end);
}

void FileStream::writeToHandle(const void* data, uint32_t count)
{
    requireHandle("write failed");
    if (PHYSFS_writeBytes(m_fileHandle, data, count) != static_cast<PHYSFS_sint64>(count))
        throwError("write failed", true);
}

void FileStream::addU8(uint8_t v)
{
    if (!m_caching) {
        writeToHandle(&v, 1);
        return;
    }
    // Appends at the end of the content whatever the position; for sequential writing that is
    // the same place.
    if (m_data.size() >= DataBuffer<uint8_t>::max_size)
        throwError("write failed");
    m_data.add(v);
    m_pos++;
}

void FileStream::addU16(uint16_t v) { stdext::put_le(std::bind_front(&FileStream::putBytes, this), v); }

void FileStream::addU32(uint32_t v) { stdext::put_le(std::bind_front(&FileStream::putBytes, this), v); }

void FileStream::addString(const std::string& v) { stdext::put_string16(std::bind_front(&FileStream::putBytes, this), v); }

void FileStream::requireHandle(const char* message)
{
    // A stream over a handle that was closed has nothing left to read or write.
    if (!m_fileHandle)
        throwError(message);
}

void FileStream::throwError(const std::string& message, bool physfsError)
{
    std::string text = stdext::format("in file '%s': %s", m_name, message);
    if (physfsError) {
        // PhysicsFS clears the last error code when it is read, so it is fetched once, and
        // physfsError is meant only for a PhysicsFS call that has just failed.
        const char* error = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        text += std::string(": ") + (error ? error : "");
    }
    stdext::throw_exception(text);
}
