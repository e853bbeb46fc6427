#pragma once

#include "framework/ksml/KSMLNode.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

// The keys a loader understands, as a table of {key, apply}: apply reads the child node of that
// tag into the target. A loader walks a node's children through it instead of comparing tags in
// a chain, so what a key does stands in one line beside the key. Tables are built once (a static
// of the loader) and only read afterwards.
template <class Target> class KSMLKeyTable {
public:
    using Apply = std::function<void(Target&, const KSMLNodePtr&)>;

    struct Entry {
        std::string key;
        Apply apply;
    };

    // A key given twice keeps its first entry.
    KSMLKeyTable(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            m_entries.emplace(entry.key, entry.apply);
    }

    // The entry of the child's tag, applied; false when no entry names it.
    bool applyChild(Target& target, const KSMLNodePtr& child) const
    {
        auto it = m_entries.find(child->tag());
        if (it == m_entries.end())
            return false;
        it->second(target, child);
        return true;
    }

    // Every child of the node in document order, so of two children with one key the later one
    // wins. A child that no entry names goes to unknown when one is given and is passed over
    // otherwise. An exception of an apply (a value that does not convert) leaves the walk there.
    void apply(Target& target, const KSMLNodePtr& node, const Apply& unknown = {}) const
    {
        for (const KSMLNodePtr& child : node->children()) {
            if (!applyChild(target, child) && unknown)
                unknown(target, child);
        }
    }

    bool hasKey(const std::string& key) const { return m_entries.contains(key); }

private:
    std::unordered_map<std::string, Apply> m_entries;
};
