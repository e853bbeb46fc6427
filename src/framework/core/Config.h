#pragma once

#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"

#include <string>
#include <vector>

class Config;
using ConfigPtr = stdext::shared_object_ptr<Config>;

// One settings document bound to a file of the write directory, stored enciphered. Its keys are
// the tags of the document's top-level children. Once unloaded (no document) it reads as empty
// and refuses changes; an empty key names no setting. Main thread only.
class Config : public LuaObject {
public:
    Config();
    ~Config() override;

    // Binds the file name first, also when the load then fails; a missing file is created
    // empty. A document that cannot be read or parsed raises, and the previous one stays.
    bool load(const std::string& file);
    // Drops the document and the file name (when it has both).
    bool unload();
    // Replaces the file atomically: a failed write leaves the old file whole.
    bool save();

    void setValue(const std::string& key, const std::string& value);
    void setList(const std::string& key, const std::vector<std::string>& list);
    std::string getValue(const std::string& key);
    std::vector<std::string> getList(const std::string& key);
    bool exists(const std::string& key);
    void remove(const std::string& key);
    void setNode(const std::string& key, const KSMLNodePtr& node);
    void mergeNode(const std::string& key, const KSMLNodePtr& node);
    KSMLNodePtr getNode(const std::string& key);

    std::string getFileName() const { return m_fileName; }
    bool isLoaded() const { return m_confsDoc != nullptr; }

private:
    KSMLNodePtr findKey(const std::string& key);
    void checkLoaded();

    std::string m_fileName;
    KSMLDocumentPtr m_confsDoc;
};
