#pragma once

#include "framework/stdext/cast.h"
#include "framework/stdext/demangle.h"
#include "framework/stdext/shared_object.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/declarations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

// One node of a KSML tree. A node knows its children but not its parent; trees are walked
// downwards only. Null children (written "~") stay in the list: they count in size() and
// childAt() returns them, but no lookup by tag, children() or hasChildren() sees them.
//
// A node with many children (a document's top level, a list of thousands of entries) keeps an
// index of them by tag, so that adding a child does not compare it with every sibling. The
// index is exact: a child that changes its tag or its unique flag tells the one parent that
// indexed it, which drops the index and builds it again when it next grows.
class KSMLNode : public stdext::shared_object {
public:
    static KSMLNodePtr create(std::string tag = std::string(), bool unique = false);

    ~KSMLNode() override;

    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag);
    // For a parsed node "<file>:<line>", made when asked for: the nodes of one document share
    // the file part.
    std::string source() const;
    void setSource(const std::string& source);
    void setSource(std::shared_ptr<const std::string> file, int line);
    bool isUnique() const { return m_unique; }
    void setUnique(bool unique);
    bool isNull() const { return m_null; }
    void setNull(bool null) { m_null = null; }
    // The raw value: quotes and backslash escapes are kept and resolved only by value<std::string>().
    const std::string& rawValue() const { return m_value; }
    void setValue(std::string value) { m_value = std::move(value); }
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
    template <class T> T value() const;
    template <class T> T valueAt(const std::string& tag) const { return childByTag(tag)->template value<T>(); }
    std::string valueOr(const std::string& tag, const std::string& def) const;

    void addChild(const KSMLNodePtr& newChild);
    void removeChild(const KSMLNodePtr& child);
    void clearChildren();
    void addValueItem(const std::string& value);
    void setChildValue(const std::string& tag, const std::string& value);

    void copy(const KSMLNodePtr& other);
    void merge(const KSMLNodePtr& other);
    KSMLNodePtr clone() const;

    virtual std::string emit();

protected:
    KSMLNode();

private:
    struct TagIndex;

    std::string textValue() const;
    [[noreturn]] void throwCastError(const std::string& typeName) const;

    // Where the uniqueness rule lets newChild take a child's place; npos for none. sameTag: how
    // many children have its tag, when the index knows it.
    size_t findReplaceable(const KSMLNode& newChild, size_t& sameTag) const;
    void appendChild(const KSMLNodePtr& child);
    void replaceChild(size_t position, const KSMLNodePtr& newChild, size_t sameTag);
    void buildTagIndex();
    void dropTagIndex();
    // The tag or the unique flag is about to change: the parent that indexed this node by them
    // lets its index go.
    void leaveTagIndex();

    KSMLNodeList m_children;
    std::string m_tag;
    std::string m_value;
    std::shared_ptr<const std::string> m_sourceFile;
    // -1: the source is the file part alone.
    int32_t m_sourceLine = -1;
    bool m_unique = false;
    bool m_null = false;
    // Children by tag while there are many of them; null until then or while dropped.
    std::unique_ptr<TagIndex> m_tagIndex;
    // The one parent whose index holds this node. A node can sit in several parents; the later
    // ones then go without an index until they next grow.
    KSMLNode* m_indexedBy = nullptr;
    size_t m_nextIndexAttempt = 0;
};

template <class T> T KSMLNode::value() const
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
        T result {};
        if (!stdext::cast(m_value, result))
            throwCastError(stdext::type_name<T>());
        return result;
    }
}
