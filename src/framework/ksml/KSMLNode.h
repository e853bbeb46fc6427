#pragma once

#include <framework/ksml/KSMLException.h>
#include <framework/ksml/declarations.h>
#include <framework/stdext/cast.h>
#include <framework/stdext/demangle.h>
#include <framework/stdext/shared_object.h>

#include <string>
#include <type_traits>

// One node of a KSML tree. A node knows its children but not its parent; trees are walked
// downwards only. Null children (written "~") stay in the list: they count in size() and
// childAt() returns them, but no lookup by tag, children() or hasChildren() sees them.
class KSMLNode : public stdext::shared_object
{
public:
    static KSMLNodePtr create(const std::string& tag = std::string(), bool unique = false);

    ~KSMLNode() override = default;

    const std::string& tag() const { return m_tag; }
    void setTag(const std::string& tag) { m_tag = tag; }
    const std::string& source() const { return m_source; }
    void setSource(const std::string& source) { m_source = source; }
    bool isUnique() const { return m_unique; }
    void setUnique(bool unique) { m_unique = unique; }
    bool isNull() const { return m_null; }
    void setNull(bool null) { m_null = null; }
    // The raw value: quotes and backslash escapes are kept and resolved only by value<std::string>().
    const std::string& rawValue() const { return m_value; }
    void setValue(const std::string& value) { m_value = value; }
    bool hasValue() const { return !m_value.empty(); }

    int size() const { return static_cast<int>(m_children.size()); }
    KSMLNodePtr selfPtr() const { return KSMLNodePtr(const_cast<KSMLNode*>(this)); }

    KSMLNodePtr findChild(const std::string& tag) const;
    bool hasChild(const std::string& tag) const { return findChild(tag) != nullptr; }
    KSMLNodePtr childByTag(const std::string& tag) const;
    KSMLNodePtr childAt(int index) const;
    KSMLNodeList children() const;
    bool hasChildren() const;

    // Text: the raw value, unquoted and unescaped when it is enclosed in double quotes.
    // bool: exactly "true" or "false". Anything else: the text rules of stdext::cast.
    template<class T>
    T value() const;
    template<class T>
    T valueAt(const std::string& tag) const { return childByTag(tag)->template value<T>(); }
    std::string valueOr(const std::string& tag, const std::string& def) const;

    void addChild(const KSMLNodePtr& newChild);
    void removeChild(const KSMLNodePtr& child);
    void clearChildren() { m_children.clear(); }
    void addValueItem(const std::string& value);
    void setChildValue(const std::string& tag, const std::string& value);

    void copy(const KSMLNodePtr& other);
    void merge(const KSMLNodePtr& other);
    KSMLNodePtr clone() const;

    virtual std::string emit();

protected:
    KSMLNode() = default;

private:
    std::string textValue() const;
    [[noreturn]] void throwCastError(const std::string& typeName) const;

    KSMLNodeList m_children;
    std::string m_tag;
    std::string m_value;
    std::string m_source;
    bool m_unique = false;
    bool m_null = false;
};

template<class T>
T KSMLNode::value() const
{
    if constexpr (std::is_same_v<T, std::string>) {
        return textValue();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (m_value == "true")
            return true;
        if (m_value == "false")
            return false;
        throwCastError(stdext::type_name<bool>());
    } else {
        T result{};
        if (!stdext::cast(m_value, result))
            throwCastError(stdext::type_name<T>());
        return result;
    }
}
