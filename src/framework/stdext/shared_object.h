/*
 * Keeps a reference count inside each object and a smart pointer that maintains it. A pointer
 * built from a raw or shared pointer adds a reference, its destructor drops one, and the drop that
 * brings the count to zero deletes the object. Assignment and reset build a temporary and swap it
 * in, so the old reference goes away with the temporary. Because the count lives in the object,
 * wrapping the same raw pointer twice still gives one shared count.
 */
#pragma once

#include "framework/stdext/check.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace stdext {

// Intrusive reference count. The count is a plain integer on purpose: a counted object is
// retained and released on one thread at a time, and objects cross threads by hand-over only.
class shared_object {
public:
    shared_object() = default;
    // A copy starts at zero: the pointers that hold the source hold no reference to the copy.
    shared_object(const shared_object&)
        : m_refs(0)
    {
    }
    // Assignment changes the value, not who holds the target, so the count stays.
    shared_object& operator=(const shared_object&) { return *this; }
    // Virtual because dec_ref deletes through this base class.
    virtual ~shared_object() = default;

    void add_ref() { ++m_refs; }
    // The object may be gone when this returns, so the caller must not touch it afterwards without
    // a reference of its own.
    void dec_ref()
    {
        if (--m_refs == 0)
            delete this;
    }
    int32_t ref_count() const { return m_refs; }

private:
    int32_t m_refs = 0;
};

template <class T> class shared_object_ptr {
public:
    using element_type = T;

    shared_object_ptr() = default;
    shared_object_ptr(std::nullptr_t) { }
    shared_object_ptr(T* p)
        : px(p)
    {
        if (px)
            px->add_ref();
    }
    shared_object_ptr(const shared_object_ptr& o)
        : px(o.px)
    {
        if (px)
            px->add_ref();
    }
    template <class U>
    shared_object_ptr(const shared_object_ptr<U>& o)
        : px(o.get())
    {
        if (px)
            px->add_ref();
    }
    shared_object_ptr(shared_object_ptr&& o) noexcept
        : px(o.px)
    {
        o.px = nullptr;
    }
    // Takes over the other pointer's reference, so the count does not change.
    template <class U>
    shared_object_ptr(shared_object_ptr<U>&& o) noexcept
        : px(o.release())
    {
    }
    ~shared_object_ptr()
    {
        if (px)
            px->dec_ref();
    }

    shared_object_ptr& operator=(const shared_object_ptr& o)
    {
        // The new pointee gains its reference before the old one can be destroyed.
        shared_object_ptr(o).swap(*this);
        return *this;
    }
    shared_object_ptr& operator=(shared_object_ptr&& o) noexcept
    {
        // A self-move survives: the temporary takes the pointer, and the swap puts it back.
        shared_object_ptr(std::move(o)).swap(*this);
        return *this;
    }
    shared_object_ptr& operator=(T* p)
    {
        // Assigning the pointer already held takes a count of 1 to 2 and back to 1, never to 0.
        shared_object_ptr(p).swap(*this);
        return *this;
    }

    void reset() { shared_object_ptr().swap(*this); }
    void reset(T* p) { shared_object_ptr(p).swap(*this); }
    void swap(shared_object_ptr& o) noexcept { std::swap(px, o.px); }

    // Gives up the pointer without releasing it; the caller now owns that reference.
    T* release() noexcept
    {
        T* p = px;
        px = nullptr;
        return p;
    }

    T* get() const { return px; }
    T& operator*() const
    {
        require(px != nullptr, "px != nullptr");
        return *px;
    }
    T* operator->() const
    {
        require(px != nullptr, "px != nullptr");
        return px;
    }
    explicit operator bool() const { return px != nullptr; }
    bool operator!() const { return px == nullptr; }

private:
    T* px = nullptr;
};

template <class T, class U> bool operator==(const shared_object_ptr<T>& a, const shared_object_ptr<U>& b) { return a.get() == b.get(); }
template <class T> bool operator==(const shared_object_ptr<T>& a, std::nullptr_t) { return a.get() == nullptr; }
template <class T, class U> bool operator<(const shared_object_ptr<T>& a, const shared_object_ptr<U>& b) { return a.get() < b.get(); }

template <class T, class U> shared_object_ptr<T> static_pointer_cast(const shared_object_ptr<U>& p)
{
    return shared_object_ptr<T>(static_cast<T*>(p.get()));
}
template <class T, class U> shared_object_ptr<T> dynamic_pointer_cast(const shared_object_ptr<U>& p)
{
    // A failed cast yields null, which gives an empty pointer and adds no reference.
    return shared_object_ptr<T>(dynamic_cast<T*>(p.get()));
}

template <class T, class... Args> shared_object_ptr<T> make_shared_object(Args&&... args)
{
    return shared_object_ptr<T>(new T(std::forward<Args>(args)...));
}

} // namespace stdext

template <class T> struct std::hash<stdext::shared_object_ptr<T>> {
    // Hashes the address, in line with operator==, so equal pointers hash alike.
    size_t operator()(const stdext::shared_object_ptr<T>& p) const noexcept { return std::hash<T*>()(p.get()); }
};
