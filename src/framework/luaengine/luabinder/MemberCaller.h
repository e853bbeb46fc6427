#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/luaengine/luabinder/signatures.h"

namespace luabinder {

// The LuaException scripts get for a method called on nil, or on an object of a class the
// method does not serve.
[[noreturn]] void throwNilObject();

// Target of a class member binding: the object comes first, as a reference to the class that
// declares the member, so every object the member can serve reaches it; a virtual member runs
// the object's own override.
template <class M> class MemberCaller {
public:
    using Class = typename MemberTraits<M>::Class;

    explicit MemberCaller(M member)
        : m_member(member)
    {
    }

    template <class... A> decltype(auto) operator()(const stdext::shared_object_ptr<Class>& object, const A&... args) const
    {
        if (!object)
            throwNilObject();
        return (object.get()->*m_member)(args...);
    }

private:
    M m_member;
};

template <class M, class C, class R, class... A> auto typedMember(M member, MemberSignature<C, R, A...>*)
{
    return std::function<R(const stdext::shared_object_ptr<C>&, const std::decay_t<A>&...)>(MemberCaller<M>(member));
}

// The typed callable of a member binding: R(object, arguments...).
template <class M> auto makeMemberCaller(M member) { return typedMember(member, static_cast<MemberTraits<M>*>(nullptr)); }

} // namespace luabinder
