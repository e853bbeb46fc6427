#include "framework/ksml/KSMLNode.h"

#include "framework/stdext/format.h"
#include "framework/ksml/KSMLEmitter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

namespace {
constexpr size_t npos = static_cast<size_t>(-1);
// Below this many children a walk over them is as quick as the index and needs no memory.
constexpr size_t kIndexFrom = 32;
}

// Positions in the children list by tag: the first child of the tag, the first unique one, and
// how many there are. An open table of one array: a lookup mostly reads one line of it, and the
// tag itself is that of the first child of the slot, which the index being exact keeps right.
struct KSMLNode::TagIndex {
    struct Slot {
        size_t hash;
        uint32_t first;
        uint32_t firstUnique;
        // 0: the slot is free.
        uint32_t count;
    };
    static constexpr uint32_t none = UINT32_MAX;

    explicit TagIndex(size_t children)
    {
        size_t size = 64;
        while (size < children * 2)
            size *= 2;
        slots.resize(size);
    }

    static size_t hashOf(std::string_view tag) { return std::hash<std::string_view> {}(tag); }

    // The slot of the tag, or the free one where it would go.
    Slot& slotOf(std::string_view tag, size_t hash, const KSMLNodeList& children)
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.count == 0 || (slot.hash == hash && children[slot.first]->m_tag == tag))
                return slot;
        }
    }

    const Slot* find(std::string_view tag, const KSMLNodeList& children)
    {
        const Slot& slot = slotOf(tag, hashOf(tag), children);
        return slot.count != 0 ? &slot : nullptr;
    }

    void add(const KSMLNode& child, size_t position, const KSMLNodeList& children)
    {
        if (child.m_tag.empty())
            return;
        const size_t hash = hashOf(child.m_tag);
        Slot& slot = slotOf(child.m_tag, hash, children);
        if (slot.count == 0) {
            slot = { hash, static_cast<uint32_t>(position), none, 0 };
            ++used;
        }
        ++slot.count;
        if (child.m_unique && slot.firstUnique == none)
            slot.firstUnique = static_cast<uint32_t>(position);
        if (used * 2 > slots.size())
            grow();
    }

    void grow()
    {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.count == 0)
                continue;
            size_t i = slot.hash & mask;
            while (slots[i].count != 0)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
    }

    std::vector<Slot> slots;
    size_t used = 0;
};

KSMLNodePtr KSMLNode::create(std::string tag, bool unique)
{
    KSMLNodePtr node(new KSMLNode);
    node->m_tag = std::move(tag);
    node->m_unique = unique;
    return node;
}

KSMLNode::KSMLNode() = default;

KSMLNode::~KSMLNode()
{
    // One walk: each child lets go of this parent and is released.
    if (m_tagIndex) {
        for (KSMLNodePtr& child : m_children) {
            if (child->m_indexedBy == this)
                child->m_indexedBy = nullptr;
            child.reset();
        }
    }
}

void KSMLNode::setTag(std::string tag)
{
    leaveTagIndex();
    m_tag = std::move(tag);
}

void KSMLNode::setUnique(bool unique)
{
    if (unique != m_unique)
        leaveTagIndex();
    m_unique = unique;
}

std::string KSMLNode::source() const
{
    if (!m_sourceFile)
        return {};
    if (m_sourceLine < 0)
        return *m_sourceFile;
    return *m_sourceFile + ":" + std::to_string(m_sourceLine);
}

void KSMLNode::setSource(const std::string& source)
{
    m_sourceFile = source.empty() ? nullptr : std::make_shared<const std::string>(source);
    m_sourceLine = -1;
}

void KSMLNode::setSource(std::shared_ptr<const std::string> file, int line)
{
    m_sourceFile = std::move(file);
    m_sourceLine = line;
}

void KSMLNode::leaveTagIndex()
{
    if (m_indexedBy)
        m_indexedBy->dropTagIndex();
}

void KSMLNode::dropTagIndex()
{
    if (!m_tagIndex)
        return;
    for (const KSMLNodePtr& child : m_children) {
        if (child->m_indexedBy == this)
            child->m_indexedBy = nullptr;
    }
    m_tagIndex.reset();
}

void KSMLNode::buildTagIndex()
{
    // A child another parent indexes would not tell this one of its changes.
    for (const KSMLNodePtr& child : m_children) {
        if (child->m_indexedBy && child->m_indexedBy != this) {
            m_nextIndexAttempt = m_children.size() * 2;
            return;
        }
    }
    m_tagIndex = std::make_unique<TagIndex>(m_children.size());
    for (size_t i = 0; i < m_children.size(); ++i) {
        m_children[i]->m_indexedBy = this;
        m_tagIndex->add(*m_children[i], i, m_children);
    }
}

void KSMLNode::clearChildren()
{
    dropTagIndex();
    m_children.clear();
}

KSMLNodePtr KSMLNode::findChild(const std::string& tag) const
{
    for (const KSMLNodePtr& child : m_children) {
        if (child->tag() == tag && !child->isNull())
            return child;
    }
    return nullptr;
}

KSMLNodePtr KSMLNode::childByTag(const std::string& tag) const
{
    KSMLNodePtr child = findChild(tag);
    if (!child)
        throw KSMLException(*this, stdext::format("child node with tag '%s' not found", tag));
    return child;
}

KSMLNodePtr KSMLNode::childAt(int index) const
{
    if (index < 0 || index >= size())
        throw KSMLException(*this, stdext::format("child node with index '%d' not found", index));
    return m_children[static_cast<size_t>(index)];
}

KSMLNodeList KSMLNode::children() const
{
    KSMLNodeList list;
    list.reserve(m_children.size());
    for (const KSMLNodePtr& child : m_children) {
        if (!child->isNull())
            list.push_back(child);
    }
    return list;
}

bool KSMLNode::hasChildren() const
{
    return std::any_of(m_children.begin(), m_children.end(), [](const KSMLNodePtr& c) { return !c->isNull(); });
}

std::string KSMLNode::valueOr(const std::string& tag, const std::string& def) const
{
    if (KSMLNodePtr child = findChild(tag))
        return child->value<std::string>();
    return def;
}

size_t KSMLNode::findReplaceable(const KSMLNode& newChild, size_t& sameTag) const
{
    sameTag = npos;
    if (m_tagIndex) {
        const TagIndex::Slot* found = m_tagIndex->find(newChild.m_tag, m_children);
        if (!found)
            return npos;
        sameTag = found->count;
        const uint32_t position = newChild.m_unique ? found->first : found->firstUnique;
        return position == TagIndex::none ? npos : position;
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        const KSMLNode& child = *m_children[i];
        if (child.m_tag == newChild.m_tag && (child.m_unique || newChild.m_unique))
            return i;
    }
    return npos;
}

void KSMLNode::appendChild(const KSMLNodePtr& child)
{
    m_children.push_back(child);
    if (!m_tagIndex) {
        if (m_children.size() >= kIndexFrom && m_children.size() >= m_nextIndexAttempt)
            buildTagIndex();
        return;
    }
    if (child->m_indexedBy && child->m_indexedBy != this) {
        dropTagIndex();
        m_nextIndexAttempt = m_children.size() * 2;
        return;
    }
    child->m_indexedBy = this;
    m_tagIndex->add(*child, m_children.size() - 1, m_children);
}

void KSMLNode::addChild(const KSMLNodePtr& newChild)
{
    if (newChild->tag().empty()) {
        appendChild(newChild);
        return;
    }

    // A unique node on either side means "one node of this tag": the newcomer takes the place of
    // the first such node. Null nodes take part, so "key: ~" can cancel an earlier key.
    size_t sameTag = npos;
    size_t position = findReplaceable(*newChild, sameTag);
    if (position == npos) {
        appendChild(newChild);
        return;
    }

    const KSMLNodePtr existing = m_children[position];
    newChild->setUnique(true);
    if (existing->hasChildren() && newChild->hasChildren()) {
        // Styles extend each other: the old children come first, the new ones follow under the same
        // rule, while value and flags stay those of the old node.
        KSMLNodePtr merged = existing->clone();
        merged->merge(newChild);
        newChild->copy(merged);
    }
    // Only a node added into itself could have moved its own children meanwhile.
    if (position >= m_children.size() || m_children[position] != existing) {
        auto it = std::find(m_children.begin(), m_children.end(), existing);
        if (it == m_children.end()) {
            appendChild(newChild);
            return;
        }
        position = static_cast<size_t>(it - m_children.begin());
    }
    replaceChild(position, newChild, sameTag);
}

void KSMLNode::replaceChild(size_t position, const KSMLNodePtr& newChild, size_t sameTag)
{
    const KSMLNodePtr existing = m_children[position];
    // The newcomer was the only node of its tag's place: the index follows it there. A child that
    // another parent indexes, or anything more, and the index is built again later.
    if (m_tagIndex && sameTag == 1 && existing->m_tag == newChild->m_tag && (!newChild->m_indexedBy || newChild->m_indexedBy == this)) {
        // Its slot is found by the tag of the child in that place, which stays the same.
        TagIndex::Slot& slot = m_tagIndex->slotOf(existing->m_tag, TagIndex::hashOf(existing->m_tag), m_children);
        slot.firstUnique = static_cast<uint32_t>(position);
        if (existing->m_indexedBy == this)
            existing->m_indexedBy = nullptr;
        newChild->m_indexedBy = this;
        m_children[position] = newChild;
        return;
    }

    dropTagIndex();
    m_children[position] = newChild;
    const std::string& tag = newChild->tag();
    std::erase_if(m_children, [&](const KSMLNodePtr& c) { return c != newChild && c->tag() == tag; });
}

void KSMLNode::removeChild(const KSMLNodePtr& child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    dropTagIndex();
    m_children.erase(it);
}

void KSMLNode::addValueItem(const std::string& value)
{
    KSMLNodePtr item = create();
    item->setValue(value);
    addChild(item);
}

void KSMLNode::setChildValue(const std::string& tag, const std::string& value)
{
    KSMLNodePtr child = create(tag, true);
    child->setValue(value);
    addChild(child);
}

void KSMLNode::copy(const KSMLNodePtr& other)
{
    if (other.get() == this)
        return;
    if (m_tag != other->m_tag || m_unique != other->m_unique)
        leaveTagIndex();
    m_tag = other->tag();
    m_value = other->rawValue();
    m_unique = other->isUnique();
    m_null = other->isNull();
    m_sourceFile = other->m_sourceFile;
    m_sourceLine = other->m_sourceLine;
    clearChildren();
    for (const KSMLNodePtr& child : other->m_children)
        addChild(child->clone());
}

void KSMLNode::merge(const KSMLNodePtr& other)
{
    // A snapshot, so that merging a node into itself does not walk a list it is growing.
    const KSMLNodeList otherChildren = other->m_children;
    for (const KSMLNodePtr& child : otherChildren)
        addChild(child->clone());
    if (m_tag != other->m_tag)
        leaveTagIndex();
    m_tag = other->tag();
    m_sourceFile = other->m_sourceFile;
    m_sourceLine = other->m_sourceLine;
}

KSMLNodePtr KSMLNode::clone() const
{
    KSMLNodePtr node = create(m_tag, m_unique);
    node->setValue(m_value);
    node->setNull(m_null);
    node->m_sourceFile = m_sourceFile;
    node->m_sourceLine = m_sourceLine;
    for (const KSMLNodePtr& child : m_children)
        node->addChild(child->clone());
    return node;
}

std::string KSMLNode::emit() { return KSMLEmitter::emitNode(selfPtr(), 0); }

std::string KSMLNode::textValue() const
{
    const size_t size = m_value.size();
    if (size == 0 || m_value.front() != '"' || m_value.back() != '"')
        return m_value;
    if (size == 1)
        return {};

    // One pass from left to right, so that the output of one escape is never read as the start of
    // another: "C:\\new" is C, colon, backslash, n, e, w.
    std::string text;
    text.reserve(size - 2);
    const size_t end = size - 1;
    for (size_t i = 1; i < end; ++i) {
        const char c = m_value[i];
        if (c != '\\' || i + 1 == end) {
            text += c;
            continue;
        }
        switch (m_value[i + 1]) {
        case '\\':
            text += '\\';
            break;
        case '"':
            text += '"';
            break;
        case 't':
            text += '\t';
            break;
        case 'n':
            text += '\n';
            break;
        case '\'':
            text += '\'';
            break;
        default:
            // Not an escape: the backslash stands for itself.
            text += c;
            continue;
        }
        ++i;
    }
    return text;
}

void KSMLNode::throwCastError(const std::string& typeName) const
{
    throw KSMLException(*this, stdext::format("failed to cast node value '%s' to type '%s'", m_value, typeName));
}
