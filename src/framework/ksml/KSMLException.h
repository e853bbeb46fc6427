#pragma once

#include "framework/stdext/exception.h"
#include "framework/ksml/declarations.h"

#include <string>

// The failure of a KSML document or of a node's value. The message names where the problem is:
// "KSML error in '<source>': <text>", or "KSML error: <text>" when the source is unknown.
class KSMLException : public stdext::exception {
public:
    KSMLException(const KSMLNodePtr& node, const std::string& error);
    KSMLException(const KSMLNode& node, const std::string& error);
    // The parser's form: the document's source and, when line >= 0, " at line <line>".
    KSMLException(const KSMLDocumentPtr& doc, const std::string& error, int line = -1);
    ~KSMLException() noexcept override = default;

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
