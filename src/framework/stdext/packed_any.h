#pragma once

#include "framework/stdext/any.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace stdext {

// One value in nine bytes with no alignment: an 8-byte payload that is either the value itself
// (integers of up to 4 bytes, which is what map items mostly carry) or a pointer to a heap
// holder, and a flag telling which. Unaligned on purpose, so the payload is only ever copied
// in and out with memcpy.
class packed_any {
public:
    using placeholder = any::placeholder;
    template <class T> using holder = any::holder<T>;

    template <class T> static constexpr bool is_scalar_v = std::is_integral_v<T> && sizeof(T) <= 4;

    packed_any() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, packed_any>) packed_any(T&& value)
    {
        using V = detail::stored_t<T>;
        if constexpr (is_scalar_v<V>) {
            V v = value;
            std::memcpy(m_payload, &v, sizeof(V));
            m_scalar = true;
        } else {
            set_holder(new holder<V>(V(std::forward<T>(value))));
        }
    }
    packed_any(const packed_any& other)
        : m_scalar(other.m_scalar)
    {
        if (other.m_scalar)
            std::memcpy(m_payload, other.m_payload, sizeof(m_payload));
        else if (placeholder* p = other.content())
            set_holder(p->clone());
    }
    packed_any(packed_any&& other) noexcept
        : m_scalar(other.m_scalar)
    {
        std::memcpy(m_payload, other.m_payload, sizeof(m_payload));
        std::memset(other.m_payload, 0, sizeof(other.m_payload));
        other.m_scalar = false;
    }
    ~packed_any()
    {
        if (!m_scalar)
            delete content();
    }

    packed_any& operator=(const packed_any& other)
    {
        packed_any(other).swap(*this);
        return *this;
    }
    packed_any& operator=(packed_any&& other) noexcept
    {
        packed_any(std::move(other)).swap(*this);
        return *this;
    }

    void swap(packed_any& other) noexcept
    {
        unsigned char payload[sizeof(m_payload)];
        std::memcpy(payload, m_payload, sizeof(payload));
        std::memcpy(m_payload, other.m_payload, sizeof(payload));
        std::memcpy(other.m_payload, payload, sizeof(payload));
        std::swap(m_scalar, other.m_scalar);
    }

    bool scalar() const { return m_scalar; }
    bool empty() const { return !m_scalar && content() == nullptr; }
    // The type of a value kept in a holder; typeid(void) when empty or scalar, since an inline
    // value keeps no type.
    const std::type_info& type() const
    {
        placeholder* p = m_scalar ? nullptr : content();
        return p ? p->type() : typeid(void);
    }

private:
    template <class T> friend T packed_any_cast(const packed_any& operand);

    placeholder* content() const
    {
        placeholder* p;
        std::memcpy(&p, m_payload, sizeof(p));
        return p;
    }
    void set_holder(placeholder* p)
    {
        std::memcpy(m_payload, &p, sizeof(p));
        m_scalar = false;
    }

    static_assert(sizeof(placeholder*) <= 8, "a holder pointer must fit the payload");
    unsigned char m_payload[8] = {};
    bool m_scalar = false;
};

static_assert(sizeof(packed_any) == 9 && alignof(packed_any) == 1);

// A scalar T reads the inline bytes (the value must be inline); any other T must be exactly the
// held type. Both mismatches are programming errors.
template <class T> T packed_any_cast(const packed_any& operand)
{
    if constexpr (packed_any::is_scalar_v<T>) {
        require(operand.m_scalar, "operand.scalar");
        T value;
        std::memcpy(&value, operand.m_payload, sizeof(T));
        return value;
    } else {
        require(operand.type() == typeid(T), "operand.type() == typeid(T)");
        return static_cast<const packed_any::holder<T>*>(operand.content())->held;
    }
}

} // namespace stdext
