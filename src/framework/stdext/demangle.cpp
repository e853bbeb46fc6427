#include "framework/stdext/demangle.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string_view>

namespace stdext {

namespace {

    std::string demangled(const std::type_info& type)
    {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
        if (status != 0 || !name)
            return type.name();
        return name.get();
    }

    void replace_all(std::string& text, std::string_view from, std::string_view to)
    {
        for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
            text.replace(pos, from.size(), to);
    }

    // Library spellings that say nothing to a reader, replaced wherever they occur (also inside
    // template arguments). The inline ABI namespace goes first so the second entry can match.
    struct Spelling {
        std::string_view from;
        std::string_view to;
    };
    constexpr Spelling kSpellings[] = {
        { "std::__cxx11::", "std::" },
        { "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string" },
        // The demangler spaces a closing bracket that followed the long form.
        { "std::string >", "std::string>" },
    };

    // Cuts the namespaces in front of the outermost name: "ns::Foo<a::B>*" gives "Foo<a::B>*".
    std::string without_qualifiers(const std::string& name)
    {
        int depth = 0;
        size_t start = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c == '<' || c == '(')
                ++depth;
            else if (c == '>' || c == ')')
                --depth;
            else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
                start = i + 2;
                ++i;
            }
        }
        return name.substr(start);
    }

} // namespace

std::string type_name(const std::type_info& type)
{
    std::string name = demangled(type);
    for (const Spelling& s : kSpellings)
        replace_all(name, s.from, s.to);
    return name;
}

std::string demangle_class(const std::type_info& type) { return without_qualifiers(type_name(type)); }

} // namespace stdext
