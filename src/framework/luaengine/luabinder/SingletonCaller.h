#pragma once

#include "framework/luaengine/luabinder/signatures.h"

namespace luabinder {

// Target of a singleton binding: the member and the global object it is called on, fixed at
// registration. The object lives for the whole run; no Lua argument can point the call elsewhere.
template <class M> class SingletonCaller {
public:
    using Class = typename MemberTraits<M>::Class;

    SingletonCaller(M member, Class* instance)
        : m_member(member)
        , m_instance(instance)
    {
    }

    template <class... A> decltype(auto) operator()(const A&... args) const { return (m_instance->*m_member)(args...); }

private:
    M m_member;
    Class* m_instance;
};

// The typed callable of a singleton binding: the member's own signature, no object.
template <class M> typename MemberTraits<M>::Typed makeSingletonCaller(M member, typename MemberTraits<M>::Class* instance)
{
    return typename MemberTraits<M>::Typed(SingletonCaller<M>(member, instance));
}

} // namespace luabinder
