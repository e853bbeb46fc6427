/*
 * Turns KSML text into a tree of nodes under the given document. Both constructors set up a view
 * of the text, and parse() walks it line by line: a line's depth picks the parent, the rest
 * becomes a node added there. Between lines the parser remembers the current depth, the current
 * parent with its ancestors, and the node added last, which becomes the parent when the next line
 * is deeper. A block value reads ahead through the same cursor and hands back the line that ends
 * it.
 */
#include "framework/ksml/KSMLParser.h"

#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLException.h"

#include <boost/tokenizer.hpp>

#include <istream>
#include <streambuf>

namespace {
// White space of the classic locale, the one the program runs with.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool isBlockIndicator(std::string_view value) { return value == "|" || value == "|-" || value == "|+"; }
}

KSMLParser::KSMLParser(const KSMLDocumentPtr& doc, std::istream& in)
    : m_doc(doc)
    , m_currentParent(doc)
{
    m_inputGood = in.good();
    if (m_inputGood)
        readAll(*in.rdbuf());
    // Taken after reading, since appending can reallocate the storage under a view.
    m_text = m_storage;
}

void KSMLParser::readAll(std::streambuf& in)
{
    // The rest of the stream in blocks, into room made once when the stream can tell its size:
    // a document of megabytes read a character at a time into a growing string costs more than
    // its parse.
    const auto here = in.pubseekoff(0, std::ios::cur, std::ios::in);
    const auto end = here == std::streampos(-1) ? here : in.pubseekoff(0, std::ios::end, std::ios::in);
    if (end != std::streampos(-1)) {
        // Back to where the stream stood, or the loop below would find nothing to read.
        in.pubseekpos(here, std::ios::in);
        if (end > here)
            m_storage.reserve(static_cast<size_t>(end - here));
    }
    char block[16384];
    for (std::streamsize got; (got = in.sgetn(block, sizeof(block))) > 0;)
        m_storage.append(block, static_cast<size_t>(got));
}

KSMLParser::KSMLParser(const KSMLDocumentPtr& doc, std::string_view text)
    : m_doc(doc)
    , m_currentParent(doc)
    , m_text(text)
{
}

void KSMLParser::parse()
{
    if (!m_inputGood)
        throw KSMLException(m_doc, "cannot read from input stream");
    m_sourceFile = std::make_shared<const std::string>(m_doc->source());
    while (!atEnd())
        parseLine(getNextLine());
}

std::string_view KSMLParser::getNextLine()
{
    ++m_currentLine;
    const size_t lineFeed = m_text.find('\n', m_pos);
    std::string_view line;
    if (lineFeed == std::string_view::npos) {
        line = m_text.substr(m_pos);
        m_pos = m_text.size();
    } else {
        line = m_text.substr(m_pos, lineFeed - m_pos);
        m_pos = lineFeed + 1;
    }
    return line;
}

int KSMLParser::getLineDepth(std::string_view line, bool multilining)
{
    size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ')
        ++spaces;

    // Inside a block anything indented deeper than the block's node is content, odd or not.
    const int depth = static_cast<int>(spaces / 2);
    // In a block of a node at depth 1, five spaces give 5 / 2 = 2, so the line is content before
    // the checks below can reject it.
    if (multilining && depth > m_currentDepth)
        return depth;

    if (spaces < line.size() && line[spaces] == '\t')
        throwError("indentation with tabs are not allowed", m_currentLine);
    if (spaces % 2 != 0)
        throwError("must indent every 2 spaces", m_currentLine);
    return depth;
}

void KSMLParser::parseLine(std::string_view line)
{
    const int depth = getLineDepth(line);

    line = trimmed(line);
    if (line.empty() || line.starts_with("//"))
        return;

    if (depth == m_currentDepth + 1) {
        // An indented first node has nothing to belong to.
        if (!m_previousNode)
            throwError("invalid indentation depth, are you indenting correctly?", m_currentLine);
        m_parentStack.push_back(m_currentParent);
        m_currentParent = m_previousNode;
    } else if (depth < m_currentDepth) {
        // The stack holds one entry per level of the current depth, so going from depth 3 to 1
        // pops twice and cannot run it empty.
        for (int i = depth; i < m_currentDepth; ++i) {
            m_currentParent = m_parentStack.back();
            m_parentStack.pop_back();
        }
    } else if (depth != m_currentDepth) {
        throwError("invalid indentation depth, are you indenting correctly?", m_currentLine);
    }

    m_currentDepth = depth;
    parseNode(line);
}

void KSMLParser::parseNode(std::string_view data)
{
    // Kept because reading a block value moves m_currentLine on.
    const int nodeLine = m_currentLine;
    const size_t colon = data.find(':');

    std::string_view tag;
    std::string_view rawValue;
    // Tested before the colon, so "- a: b" is an untagged item with the value "a: b". Otherwise
    // the first colon splits: "a: b:c" gives "a" and "b:c".
    if (data.front() == '-') {
        rawValue = data.substr(1);
    } else if (colon != std::string_view::npos) {
        tag = data.substr(0, colon);
        rawValue = data.substr(colon + 1);
    } else {
        tag = data;
    }
    tag = trimmed(tag);
    rawValue = trimmed(rawValue);

    std::string value;
    if (isBlockIndicator(rawValue))
        value = readBlock(rawValue);
    else
        value = rawValue;

    // A colon makes the node unique: a second "key: 1" takes the first one's place, while bare
    // tags may repeat.
    KSMLNodePtr node = KSMLNode::create(std::string(tag), colon != std::string_view::npos);
    node->setSource(m_sourceFile, nodeLine);

    if (value == "~") {
        node->setNull(true);
    } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
        addInlineList(node, std::string_view(value).substr(1, value.size() - 2), nodeLine);
    } else {
        node->setValue(std::move(value));
    }

    // Indented children are not read yet, so only an inline list can merge here with the children
    // of an earlier node of this tag. addChild puts this very node into the tree, so deeper lines
    // can hang under it.
    m_currentParent->addChild(node);
    m_previousNode = node;
}

std::string KSMLParser::readBlock(std::string_view indicator)
{
    const int depth = m_currentDepth;
    const size_t contentIndent = static_cast<size_t>(depth + 1) * 2;

    std::string block;
    while (!atEnd()) {
        const size_t lineStart = m_pos;
        const std::string_view line = getNextLine();
        if (getLineDepth(line, true) > depth) {
            // The depth test guarantees contentIndent spaces. For a node at depth 1 four are cut,
            // and a line indented by six keeps two.
            block.append(line.substr(contentIndent));
            block += '\n';
        } else if (trimmed(line).empty()) {
            block += '\n';
        } else {
            // The first line of the next node: it is read again by the main loop.
            m_pos = lineStart;
            // Undone together with the position, or later errors would name the wrong line.
            --m_currentLine;
            break;
        }
    }

    // From "a\n\n", "|+" keeps everything, "|" leaves "a\n" and "|-" leaves "a". A block without
    // lines stays empty even for "|".
    if (block.empty() || indicator == "|+")
        return block;
    while (!block.empty() && block.back() == '\n')
        block.pop_back();
    if (indicator == "|")
        block += '\n';
    return block;
}

void KSMLParser::addInlineList(const KSMLNodePtr& node, std::string_view list, int line)
{
    using Separator = boost::escaped_list_separator<char>;
    // The tokenizer keeps iterators into this string, so it must outlive the loop.
    const std::string text(list);
    try {
        boost::tokenizer<Separator> tokens(text, Separator('\\', ',', '"'));
        for (const std::string& item : tokens)
            node->addValueItem(std::string(trimmed(item)));
    } catch (const boost::escaped_list_error& e) {
        // Callers thus get a KSMLException for a bad escape too, with the node's line.
        throwError(std::string("malformed inline list: ") + e.what(), line);
    }
}

void KSMLParser::throwError(const std::string& error, int line) const { throw KSMLException(m_doc, error, line); }
