#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

// A growable array of plainly copyable elements whose capacity doubles. Sizes are 32-bit, and
// the byte size of the whole buffer stays within 32 bits too.
template <class T> class DataBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "DataBuffer holds plainly copyable elements");

public:
    // The largest element count whose byte size still fits 32 bits.
    static constexpr uint32_t max_size = static_cast<uint32_t>(std::numeric_limits<uint32_t>::max() / sizeof(T));

    DataBuffer() = default;
    explicit DataBuffer(uint32_t capacity) { reserve(capacity); }
    DataBuffer(const DataBuffer& other)
        : m_size(other.m_size)
        , m_capacity(other.m_size)
    {
        if (m_capacity) {
            m_buffer = new T[m_capacity];
            std::memcpy(m_buffer, other.m_buffer, m_size * sizeof(T));
        }
    }
    DataBuffer(DataBuffer&& other) noexcept
        : m_size(other.m_size)
        , m_capacity(other.m_capacity)
        , m_buffer(other.m_buffer)
    {
        other.m_size = other.m_capacity = 0;
        other.m_buffer = nullptr;
    }
    ~DataBuffer() { delete[] m_buffer; }

    DataBuffer& operator=(DataBuffer other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(DataBuffer& other) noexcept
    {
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_buffer, other.m_buffer);
    }

    void add(const T& value)
    {
        if (m_size == m_capacity) {
            // The value may live in this very buffer, so it is copied before the buffer moves.
            T copy = value;
            if (m_size >= max_size)
                throw std::length_error("DataBuffer capacity exceeded");
            grow(doubled(m_size + 1));
            m_buffer[m_size++] = copy;
            return;
        }
        m_buffer[m_size++] = value;
    }

    void reserve(uint32_t n)
    {
        if (n <= m_capacity)
            return;
        grow(doubled(n));
    }

    // Elements added by growing are zero; shrinking only lowers the size.
    void resize(uint32_t n)
    {
        if (n > m_capacity)
            grow(n);
        if (n > m_size)
            std::memset(static_cast<void*>(m_buffer + m_size), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }

    void clear() { m_size = 0; }

    uint32_t size() const { return m_size; }
    uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_buffer; }
    const T* data() const { return m_buffer; }
    T& operator[](uint32_t i) { return m_buffer[i]; }
    const T& operator[](uint32_t i) const { return m_buffer[i]; }

private:
    // The capacity (1 when it is 0) doubled until it is at least n; n itself when doubling would
    // pass the limit.
    uint32_t doubled(uint32_t n) const
    {
        uint64_t capacity = m_capacity ? m_capacity : 1;
        while (capacity < n)
            capacity *= 2;
        if (capacity > max_size)
            return n;
        return static_cast<uint32_t>(capacity);
    }

    void grow(uint32_t capacity)
    {
        T* buffer = new T[capacity];
        // Every caller grows past the size; the bound keeps the copy inside the new block anyway.
        if (const uint32_t kept = std::min(m_size, capacity))
            std::memcpy(static_cast<void*>(buffer), m_buffer, kept * sizeof(T));
        delete[] m_buffer;
        m_buffer = buffer;
        m_capacity = capacity;
    }

    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    T* m_buffer = nullptr;
};
