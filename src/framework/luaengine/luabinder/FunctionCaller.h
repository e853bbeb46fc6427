#pragma once

#include <functional>
#include <utility>

namespace luabinder {

// Target of a plain function binding (a global function, a class's static): the pointer alone,
// with the function's own parameters.
template <class F> class FunctionCaller;

template <class R, class... P> class FunctionCaller<R (*)(P...)> {
public:
    explicit FunctionCaller(R (*function)(P...))
        : m_function(function)
    {
    }

    R operator()(P... args) const { return m_function(std::forward<P>(args)...); }

private:
    R (*m_function)(P...);
};

// A null pointer gives an empty typed callable, which the binding then reports when called.
template <class R, class... P> std::function<R(P...)> makeFunctionCaller(R (*function)(P...))
{
    if (!function)
        return nullptr;
    return std::function<R(P...)>(FunctionCaller<R (*)(P...)>(function));
}

template <class R, class... P> std::function<R(P...)> makeFunctionCaller(R (*function)(P...) noexcept)
{
    R (*plain)(P...) = function;
    return makeFunctionCaller(plain);
}

} // namespace luabinder
