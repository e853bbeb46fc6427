#pragma once

#include "framework/stdext/check.h"

#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace stdext {

namespace detail {
    // Character pointers are kept as texts: a stored pointer would outlive the text it points to.
    template <class T>
    using stored_t = std::conditional_t<std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>, std::string,
        std::decay_t<T>>;
}

// One value of any copyable type, or nothing, in a heap holder.
class any {
public:
    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual const std::type_info& type() const = 0;
        virtual placeholder* clone() const = 0;
    };

    template <class T> class holder final : public placeholder {
    public:
        explicit holder(const T& value)
            : held(value)
        {
        }
        const std::type_info& type() const override { return typeid(T); }
        placeholder* clone() const override { return new holder(held); }
        T held;
    };

    any() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, any>) any(T&& value)
        : m_content(new holder<detail::stored_t<T>>(detail::stored_t<T>(std::forward<T>(value))))
    {
    }
    any(const any& other)
        : m_content(other.m_content ? other.m_content->clone() : nullptr)
    {
    }
    any(any&& other) noexcept
        : m_content(std::exchange(other.m_content, nullptr))
    {
    }
    ~any() { delete m_content; }

    any& operator=(const any& other)
    {
        any(other).swap(*this);
        return *this;
    }
    any& operator=(any&& other) noexcept
    {
        any(std::move(other)).swap(*this);
        return *this;
    }

    void swap(any& other) noexcept { std::swap(m_content, other.m_content); }
    void reset() { any().swap(*this); }
    bool empty() const { return m_content == nullptr; }
    // typeid(void) when nothing is held.
    const std::type_info& type() const { return m_content ? m_content->type() : typeid(void); }

private:
    template <class T> friend const T& any_cast(const any& operand);

    placeholder* m_content = nullptr;
};

// The held value; asking for any other type than the one held is a programming error.
template <class T> const T& any_cast(const any& operand)
{
    require(operand.type() == typeid(T), "operand.type() == typeid(T)");
    return static_cast<const any::holder<T>*>(operand.m_content)->held;
}

} // namespace stdext
