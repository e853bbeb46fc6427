#pragma once

#include "framework/ksml/KSMLDocument.h"

#include <sstream>
#include <string>

namespace embr::test {

inline KSMLNodePtr valueNode(const std::string& tag, const std::string& value, bool unique = true)
{
    KSMLNodePtr node = KSMLNode::create(tag, unique);
    node->setValue(value);
    return node;
}

inline KSMLDocumentPtr parseKsml(const std::string& text, const std::string& source = "test.ksml")
{
    std::istringstream in(text);
    return KSMLDocument::parse(in, source);
}

// The message of the KSMLException that parsing the text raises, or "" when it parses.
inline std::string ksmlParseError(const std::string& text, const std::string& source = "test.ksml")
{
    try {
        parseKsml(text, source);
    } catch (const KSMLException& e) {
        return e.what();
    }
    return {};
}

} // namespace embr::test
