#pragma once

#include "framework/stdext/any.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace stdext {

// Attributes indexed directly by their key: one slot per key value up to the largest stored.
// For records that are few and carry many attributes.
template <class Key> class dynamic_storage {
public:
    template <class T> void set(Key key, T&& value)
    {
        size_t index = static_cast<size_t>(key);
        if (index >= m_data.size())
            m_data.resize(index + 1);
        m_data[index] = any(std::forward<T>(value));
    }

    // The stored value, or T's default when the key holds none. The stored type must be T.
    template <class T> T get(Key key) const
    {
        size_t index = static_cast<size_t>(key);
        if (index < m_data.size() && !m_data[index].empty())
            return any_cast<T>(m_data[index]);
        return T();
    }

    bool has(Key key) const
    {
        size_t index = static_cast<size_t>(key);
        return index < m_data.size() && !m_data[index].empty();
    }

    void remove(Key key)
    {
        size_t index = static_cast<size_t>(key);
        if (index < m_data.size())
            m_data[index].reset();
    }

    // The number of slots, empty ones included.
    size_t size() const { return m_data.size(); }
    void clear() { m_data.clear(); }

private:
    std::vector<any> m_data;
};

} // namespace stdext
