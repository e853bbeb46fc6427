#pragma once

// What the binder reads off a native callable's type: its result, its parameters and, for a
// member, the class that declares it.

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>

namespace luabinder {

template <class R, class... P> struct Signature {
    using Result = R;
    using Params = std::tuple<P...>;
    static constexpr std::size_t arity = sizeof...(P);
};

template <class C, class R, class... A> struct MemberSignature : Signature<R, A...> {
    using Class = C;
    // The typed callable of a binding: every parameter a reference to the plain value the call
    // converted, whatever way the member takes it.
    using Typed = std::function<R(const std::decay_t<A>&...)>;
};

template <class M> struct MemberTraits;
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...)> : MemberSignature<C, R, A...> {
};
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...) const> : MemberSignature<C, R, A...> {
};
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...) noexcept> : MemberSignature<C, R, A...> {
};
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...) const noexcept> : MemberSignature<C, R, A...> {
};

// A callable object (a lambda) by its call operator, or a plain function.
template <class F> struct CallableTraits : CallableTraits<decltype(&F::operator())> {
};
template <class C, class R, class... A> struct CallableTraits<R (C::*)(A...) const> : Signature<R, A...> {
};
template <class C, class R, class... A> struct CallableTraits<R (C::*)(A...) const noexcept> : Signature<R, A...> {
};
template <class C, class R, class... A> struct CallableTraits<R (C::*)(A...)> : Signature<R, A...> {
};
template <class R, class... A> struct CallableTraits<R (*)(A...)> : Signature<R, A...> {
};
template <class R, class... A> struct CallableTraits<R (*)(A...) noexcept> : Signature<R, A...> {
};

template <class F> inline constexpr bool isFunctionPointer = std::is_pointer_v<F>&& std::is_function_v<std::remove_pointer_t<F>>;

} // namespace luabinder
