#pragma once

#include <string>
#include <typeinfo>

namespace stdext {

// Readable name of a type as used in error messages: fundamental types by their keywords
// ("int", "unsigned short"), the engine's classes and enumerations by their own name without
// namespaces ("UIWidget", "TPoint<int>", "shared_object_ptr<LuaObject>"), standard-library
// types with their std:: prefix ("std::string", "std::vector<std::string>").
std::string type_name(const std::type_info& type);

// The bare class name, which is also the name scripts know the class by: "UIWidget".
std::string demangle_class(const std::type_info& type);

template<class T>
std::string type_name()
{
    return type_name(typeid(T));
}

template<class T>
std::string demangle_class()
{
    return demangle_class(typeid(T));
}

} // namespace stdext
