#pragma once

#include <string>
#include <typeinfo>

namespace stdext {

// Readable name of a type as used in error messages: fundamental types by their keywords
// ("int", "unsigned short"), classes and enumerations by their qualified name with every
// template argument ("UIWidget", "Fw::Key", "stdext::shared_object_ptr<LuaObject>",
// "std::vector<std::string>"). Made afresh on each call: nothing is shared between calls.
std::string type_name(const std::type_info& type);

// The bare class name, which is also the name scripts know the class by: "UIWidget" for
// ::UIWidget and for ns::UIWidget alike. Registration and the push of an object both use it, so
// they always agree.
std::string demangle_class(const std::type_info& type);

template <class T> std::string type_name() { return type_name(typeid(T)); }

template <class T> std::string demangle_class() { return demangle_class(typeid(T)); }

} // namespace stdext
