#pragma once

#include "framework/stdext/exception.h"
#include "framework/stdext/packed_any.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace stdext {

// Attributes as a compact list of key and value pairs, for records that are many and sparse
// (map items). The array holds exactly one entry per key, in the order the keys were first set,
// so the storage costs a pointer and a byte plus one small allocation; the price is a linear
// search and a reallocation for every new key.
template <class Key> class packed_storage {
public:
    struct entry {
        Key key {};
        packed_any value;
    };

    static constexpr size_t max_entries = 255;

    packed_storage() = default;
    packed_storage(const packed_storage& other)
        : m_count(other.m_count)
    {
        if (m_count) {
            m_entries = new entry[m_count];
            for (size_t i = 0; i < m_count; ++i)
                m_entries[i] = other.m_entries[i];
        }
    }
    packed_storage(packed_storage&& other) noexcept
        : m_entries(std::exchange(other.m_entries, nullptr))
        , m_count(std::exchange(other.m_count, 0))
    {
    }
    ~packed_storage() { delete[] m_entries; }

    packed_storage& operator=(const packed_storage& other)
    {
        packed_storage(other).swap(*this);
        return *this;
    }
    packed_storage& operator=(packed_storage&& other) noexcept
    {
        packed_storage(std::move(other)).swap(*this);
        return *this;
    }
    void swap(packed_storage& other) noexcept
    {
        std::swap(m_entries, other.m_entries);
        std::swap(m_count, other.m_count);
    }

    // Replaces the key's value or appends a new entry. A key beyond the 255th distinct one raises
    // stdext::exception and leaves the storage as it was.
    template <class T> void set(Key key, T&& value)
    {
        if (entry* e = find(key)) {
            e->value = packed_any(std::forward<T>(value));
            return;
        }
        if (m_count >= max_entries)
            throw_exception("packed_storage: no room for another attribute");
        packed_any newValue(std::forward<T>(value));
        entry* grown = new entry[m_count + 1];
        for (size_t i = 0; i < m_count; ++i) {
            grown[i].key = m_entries[i].key;
            grown[i].value = std::move(m_entries[i].value);
        }
        grown[m_count].key = key;
        grown[m_count].value = std::move(newValue);
        delete[] m_entries;
        m_entries = grown;
        ++m_count;
    }

    // The stored value, or T's default when the key is absent. Integers of up to 4 bytes are read
    // from the inline bytes (the entry must be inline); any other T must be the stored type.
    template <class T> T get(Key key) const
    {
        if (const entry* e = find(key))
            return packed_any_cast<T>(e->value);
        return T();
    }

    bool has(Key key) const { return find(key) != nullptr; }

    void remove(Key key)
    {
        const entry* e = find(key);
        if (!e)
            return;
        size_t skip = static_cast<size_t>(e - m_entries);
        entry* shrunk = m_count > 1 ? new entry[m_count - 1] : nullptr;
        for (size_t i = 0, j = 0; i < m_count; ++i) {
            if (i == skip)
                continue;
            shrunk[j].key = m_entries[i].key;
            shrunk[j].value = std::move(m_entries[i].value);
            ++j;
        }
        delete[] m_entries;
        m_entries = shrunk;
        --m_count;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const entry* begin() const { return m_entries; }
    const entry* end() const { return m_entries + m_count; }

private:
    entry* find(Key key) const
    {
        for (size_t i = 0; i < m_count; ++i) {
            if (m_entries[i].key == key)
                return &m_entries[i];
        }
        return nullptr;
    }

    entry* m_entries = nullptr;
    uint8_t m_count = 0;
};

} // namespace stdext
