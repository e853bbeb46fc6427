#pragma once

#include "framework/stdext/little_endian.h"

#include "client/map/MinimapBlock.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace embr::test {

// The decoded bytes of a KSMM file: the header with each field settable, then block records as
// given, then the end marker. Records may be broken on purpose.
class MinimapFileBuilder {
public:
    struct Record {
        uint16_t x;
        uint16_t y;
        uint8_t z;
        std::string data;
    };

    // The header a minimap writes: magic, offset 24, version 1, reserved 0, updatable, description.
    static std::string header(bool updatable)
    {
        MinimapFileBuilder builder;
        builder.setUpdatable(updatable);
        return builder.headerBytes();
    }

    void setMagic(const std::string& magic) { m_magic = magic; }
    void setVersion(uint16_t version) { m_version = version; }
    void setUpdatable(bool updatable) { m_updatable = updatable; }
    // Bytes between the description and the first record; the offset field counts them.
    void setPadding(const std::string& padding) { m_padding = padding; }

    void add(uint16_t x, uint16_t y, uint8_t z, const std::string& data) { addCut(x, y, z, uint16_t(data.size()), data); }
    // A record that announces n bytes and holds data, which may be fewer.
    void addCut(uint16_t x, uint16_t y, uint8_t z, uint16_t n, const std::string& data)
    {
        if (m_cut)
            return;
        m_records += u16(x) + u16(y) + char(z) + u16(n) + data;
        if (data.size() < n)
            m_cut = true;
    }
    void addRaw(const std::string& bytes)
    {
        if (!m_cut)
            m_records += bytes;
    }
    // The marker now; none is added at the end then.
    void end()
    {
        m_records += u16(65535) + u16(65535) + char(255);
        m_ended = true;
    }
    // The whole file cut to its first size bytes.
    void truncate(size_t size) { m_truncateAt = size; }

    std::string bytes() const
    {
        std::string out = headerBytes() + m_records;
        if (!m_ended && !m_cut)
            out += u16(65535) + u16(65535) + char(255);
        return out.substr(0, m_truncateAt);
    }

    // 4096 copies of one square.
    static std::string tiles(const MinimapTile& tile)
    {
        std::string out;
        for (size_t i = 0; i < MinimapBlock::kTileCount; ++i)
            out += std::string { char(tile.flags), char(tile.color), char(tile.speed) };
        return out;
    }
    static std::string compress(const std::string& bytes, int level = 3)
    {
        uLongf size = compressBound(uLong(bytes.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), level);
        out.resize(size);
        return out;
    }
    // Empty when the bytes do not uncompress.
    static std::string uncompress(const std::string& bytes)
    {
        std::string out(1 << 16, '\0');
        uLongf size = out.size();
        if (::uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()))
            != Z_OK)
            return {};
        out.resize(size);
        return out;
    }
    // The records of a well-formed file, up to its marker.
    static std::vector<Record> parse(const std::string& file)
    {
        std::vector<Record> records;
        auto at = [&](size_t pos) { return reinterpret_cast<const uint8_t*>(file.data()) + pos; };
        size_t pos = stdext::readULE16(at(4));
        while (pos + 5 <= file.size()) {
            Record record { stdext::readULE16(at(pos)), stdext::readULE16(at(pos + 2)), *at(pos + 4), {} };
            pos += 5;
            if (record.x == 65535 && record.y == 65535 && record.z == 255)
                break;
            const uint16_t n = stdext::readULE16(at(pos));
            record.data = file.substr(pos + 2, n);
            pos += 2 + n;
            records.push_back(record);
        }
        return records;
    }

private:
    static std::string u16(uint16_t v)
    {
        uint8_t bytes[2];
        stdext::write_le(bytes, v);
        return std::string(reinterpret_cast<const char*>(bytes), 2);
    }
    static std::string u32(uint32_t v)
    {
        uint8_t bytes[4];
        stdext::write_le(bytes, v);
        return std::string(reinterpret_cast<const char*>(bytes), 4);
    }
    std::string headerBytes() const
    {
        const std::string description = "KSMM 1.0";
        return m_magic + u16(uint16_t(24 + m_padding.size())) + u16(m_version) + u32(0) + u16(m_updatable ? 1 : 0)
            + u16(uint16_t(description.size())) + description + m_padding;
    }

    std::string m_magic = "KSMM";
    uint16_t m_version = 1;
    bool m_updatable = true;
    std::string m_padding;
    std::string m_records;
    bool m_ended = false;
    bool m_cut = false;
    size_t m_truncateAt = std::string::npos;
};

} // namespace embr::test
