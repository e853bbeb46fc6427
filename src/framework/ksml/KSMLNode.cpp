#include <framework/ksml/KSMLNode.h>

#include <framework/ksml/KSMLEmitter.h>
#include <framework/stdext/format.h>

#include <algorithm>

KSMLNodePtr KSMLNode::create(const std::string& tag, bool unique)
{
    KSMLNodePtr node(new KSMLNode);
    node->setTag(tag);
    node->setUnique(unique);
    return node;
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

void KSMLNode::addChild(const KSMLNodePtr& newChild)
{
    if (newChild->tag().empty()) {
        m_children.push_back(newChild);
        return;
    }

    // A unique node on either side means "one node of this tag": the newcomer takes the place of
    // the first such node. Null nodes take part, so "key: ~" can cancel an earlier key.
    const std::string& tag = newChild->tag();
    auto it = std::find_if(m_children.begin(), m_children.end(), [&](const KSMLNodePtr& c) {
        return c->tag() == tag && (c->isUnique() || newChild->isUnique());
    });
    if (it == m_children.end()) {
        m_children.push_back(newChild);
        return;
    }

    newChild->setUnique(true);
    if ((*it)->hasChildren() && newChild->hasChildren()) {
        // Styles extend each other: the old children come first, the new ones follow under the same
        // rule, while value and flags stay those of the old node.
        KSMLNodePtr merged = (*it)->clone();
        merged->merge(newChild);
        newChild->copy(merged);
    }
    *it = newChild;

    std::erase_if(m_children, [&](const KSMLNodePtr& c) { return c != newChild && c->tag() == tag; });
}

void KSMLNode::removeChild(const KSMLNodePtr& child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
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
    m_tag = other->tag();
    m_value = other->rawValue();
    m_unique = other->isUnique();
    m_null = other->isNull();
    m_source = other->source();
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
    m_tag = other->tag();
    m_source = other->source();
}

KSMLNodePtr KSMLNode::clone() const
{
    KSMLNodePtr node = create(m_tag, m_unique);
    node->setValue(m_value);
    node->setNull(m_null);
    node->setSource(m_source);
    for (const KSMLNodePtr& child : m_children)
        node->addChild(child->clone());
    return node;
}

std::string KSMLNode::emit()
{
    return KSMLEmitter::emitNode(selfPtr(), 0);
}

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
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 't': text += '\t'; break;
        case 'n': text += '\n'; break;
        case '\'': text += '\''; break;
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
