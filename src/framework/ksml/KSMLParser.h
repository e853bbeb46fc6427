#pragma once

#include "framework/ksml/declarations.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads the line grammar of KSML into a document: two spaces of indentation per level, "tag:
// value" lines, "- item" list items, "~" for null, "[a, b]" inline lists and "|", "|-", "|+"
// block values. The first error ends the parse with a KSMLException that names the line.
class KSMLParser {
public:
    KSMLParser(const KSMLDocumentPtr& doc, std::istream& in);
    // The whole text at once, as documents read from files come; it must outlive the parser.
    KSMLParser(const KSMLDocumentPtr& doc, std::string_view text);

    void parse();

private:
    void readAll(std::streambuf& in);
    std::string_view getNextLine();
    int getLineDepth(std::string_view line, bool multilining = false);
    void parseLine(std::string_view line);
    void parseNode(std::string_view data);
    std::string readBlock(std::string_view indicator);
    void addInlineList(const KSMLNodePtr& node, std::string_view list, int line);
    bool atEnd() const { return m_pos >= m_text.size(); }
    [[noreturn]] void throwError(const std::string& error, int line) const;

    int m_currentDepth = 0;
    int m_currentLine = 0;
    KSMLDocumentPtr m_doc;
    KSMLNodePtr m_currentParent;
    // The ancestors of the current parent, nearest last: what a parent map gives for the chain
    // that indentation can still return to.
    KSMLNodeList m_parentStack;
    KSMLNodePtr m_previousNode;
    // The document's source, shared by the source of every node read.
    std::shared_ptr<const std::string> m_sourceFile;

    bool m_inputGood = true;
    std::string m_storage;
    std::string_view m_text;
    size_t m_pos = 0;
};
