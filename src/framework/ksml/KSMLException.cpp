/*
 * Composes the exception's message when it is constructed, treating a null node or document as one
 * without a source.
 */
#include "framework/ksml/KSMLException.h"

#include "framework/ksml/KSMLDocument.h"

namespace {
std::string buildMessage(const std::string& source, const std::string& error, int line)
{
    std::string message = "KSML error";
    if (!source.empty()) {
        message += " in '" + source + "'";
        if (line >= 0)
            message += " at line " + std::to_string(line);
    }
    message += ": " + error;
    return message;
}
}

KSMLException::KSMLException(const KSMLNodePtr& node, const std::string& error)
    : m_message(buildMessage(node ? node->source() : std::string(), error, -1))
{
}

KSMLException::KSMLException(const KSMLNode& node, const std::string& error)
    : m_message(buildMessage(node.source(), error, -1))
{
}

KSMLException::KSMLException(const KSMLDocumentPtr& doc, const std::string& error, int line)
    : m_message(buildMessage(doc ? doc->source() : std::string(), error, line))
{
}
