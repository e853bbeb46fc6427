/*
 * Checks the readable names derived from C++ types. type_name() keeps namespaces and template
 * arguments, while demangle_class() gives the bare class name, from a template argument or from a
 * type_info at run time. The strings are compared exactly, so even the spacing in "> >" matters.
 */
#include "framework/stdext/demangle.h"

#include "framework/stdext/shared_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stands outside the unnamed namespace, which would otherwise become part of its full name.
class UIWidget : public stdext::shared_object { };

namespace outer::inner {
class Nested { };
template <class T> class Holder {
};
enum class Mode { A };
}

namespace {

TEST(TypeName, ReadableNames)
{
    EXPECT_EQ(stdext::type_name<int>(), "int");
    EXPECT_EQ(stdext::type_name<unsigned short>(), "unsigned short");
    EXPECT_EQ(stdext::type_name<unsigned int>(), "unsigned int");
    EXPECT_EQ(stdext::type_name<unsigned char>(), "unsigned char");
    EXPECT_EQ(stdext::type_name<bool>(), "bool");
    EXPECT_EQ(stdext::type_name<float>(), "float");
    EXPECT_EQ(stdext::type_name<double>(), "double");
    EXPECT_EQ(stdext::type_name<std::string>(), "std::string");
    // The short std::string has to appear inside template arguments too, while the default
    // allocator is still spelled out.
    EXPECT_EQ(stdext::type_name<std::vector<std::string>>(), "std::vector<std::string, std::allocator<std::string> >");
    EXPECT_EQ(stdext::type_name<UIWidget>(), "UIWidget");
    EXPECT_EQ(stdext::type_name<outer::inner::Nested>(), "outer::inner::Nested");
    EXPECT_EQ(stdext::type_name<outer::inner::Mode>(), "outer::inner::Mode");
    EXPECT_EQ(stdext::type_name<outer::inner::Holder<outer::inner::Nested>>(), "outer::inner::Holder<outer::inner::Nested>");
    EXPECT_EQ(stdext::type_name<stdext::shared_object_ptr<UIWidget>>(), "stdext::shared_object_ptr<UIWidget>");
    EXPECT_EQ(stdext::type_name<UIWidget*>(), "UIWidget*");
}

TEST(DemangleClass, BareClassNames)
{
    EXPECT_EQ(stdext::demangle_class<UIWidget>(), "UIWidget");
    EXPECT_EQ(stdext::demangle_class<outer::inner::Nested>(), "Nested");
    EXPECT_EQ(stdext::demangle_class<stdext::shared_object>(), "shared_object");
    // The dynamic type of an object, as a script-visible object asks for its own class name.
    stdext::shared_object_ptr<stdext::shared_object> object(new UIWidget);
    // typeid gives the dynamic type only for an expression of a polymorphic class; applied to the
    // pointer object, it would name the pointer type.
    const stdext::shared_object& base = *object;
    EXPECT_EQ(stdext::demangle_class(typeid(base)), "UIWidget");
}

} // namespace
