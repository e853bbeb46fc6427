/*
 * Maps string keys to the top-level nodes of one document and moves that document between memory
 * and its file. Lookups go through findKey, which answers null for an unloaded document, so reads
 * fall back to empty results. Changes call checkLoaded first and raise instead. Nothing is written
 * to the file until save is called.
 */
#include "framework/core/Config.h"

#include "framework/stdext/exception.h"
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"

// Starts with an empty document but no file name: values can be set at once, while save and unload
// return false until load has bound a file.
Config::Config()
    : m_confsDoc(KSMLDocument::create())
{
}

Config::~Config() = default;

bool Config::load(const std::string& file)
{
    m_fileName = file;
    if (!g_resources.fileExists(file))
        g_resources.createFile(file)->close();
    // An empty file (as just created) is an empty document.
    m_confsDoc = KSMLDocument::parse(file);
    // Failure is reported by an exception, never by false.
    return true;
}

bool Config::unload()
{
    if (m_fileName.empty() || !m_confsDoc)
        return false;
    m_confsDoc = nullptr;
    m_fileName.clear();
    return true;
}

bool Config::save()
{
    if (m_fileName.empty() || !m_confsDoc)
        return false;
    m_confsDoc->setSource(m_fileName);
    return g_resources.writeEncodedFileContents(m_fileName, m_confsDoc->emit());
}

void Config::setValue(const std::string& key, const std::string& value)
{
    checkLoaded();
    if (key.empty())
        return;
    KSMLNodePtr child = KSMLNode::create(key, true);
    child->setValue(value);
    m_confsDoc->addChild(child);
}

void Config::setList(const std::string& key, const std::vector<std::string>& list)
{
    checkLoaded();
    if (key.empty())
        return;
    // The old list goes first, so the new items replace it instead of joining it. An empty list
    // therefore just deletes the key, which getList reads back as an empty list as well.
    remove(key);
    if (list.empty())
        return;
    KSMLNodePtr child = KSMLNode::create(key, true);
    for (const std::string& item : list)
        child->addValueItem(item);
    m_confsDoc->addChild(child);
}

std::string Config::getValue(const std::string& key)
{
    const KSMLNodePtr child = findKey(key);
    // A missing key and a key with an empty value both read as an empty string; exists tells them
    // apart.
    return child ? child->value<std::string>() : std::string();
}

std::vector<std::string> Config::getList(const std::string& key)
{
    std::vector<std::string> list;
    if (const KSMLNodePtr child = findKey(key)) {
        for (const KSMLNodePtr& item : child->children())
            list.push_back(item->value<std::string>());
    }
    return list;
}

bool Config::exists(const std::string& key) { return findKey(key) != nullptr; }

void Config::remove(const std::string& key)
{
    checkLoaded();
    if (const KSMLNodePtr child = findKey(key))
        m_confsDoc->removeChild(child);
}

void Config::setNode(const std::string& key, const KSMLNodePtr& node)
{
    checkLoaded();
    // Tested before the removal below, so a null node leaves the present setting in place.
    if (key.empty() || !node)
        return;
    remove(key);
    mergeNode(key, node);
}

void Config::mergeNode(const std::string& key, const KSMLNodePtr& node)
{
    checkLoaded();
    if (key.empty() || !node)
        return;
    // The caller's own node is changed: it takes the key as its tag, whatever tag it had before.
    node->setTag(key);
    node->setUnique(true);
    m_confsDoc->addChild(node);
}

KSMLNodePtr Config::getNode(const std::string& key) { return findKey(key); }

KSMLNodePtr Config::findKey(const std::string& key)
{
    // An empty tag is a list item, not a key.
    if (key.empty() || !m_confsDoc)
        return nullptr;
    return m_confsDoc->findChild(key);
}

void Config::checkLoaded()
{
    if (!m_confsDoc)
        stdext::throw_exception("the config was unloaded");
}
