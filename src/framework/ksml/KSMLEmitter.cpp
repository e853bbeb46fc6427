#include "framework/ksml/KSMLEmitter.h"

#include "framework/ksml/KSMLNode.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isBracketed(const std::string& text) { return text.size() >= 2 && text.front() == '[' && text.back() == ']'; }

// A raw value in double quotes is unescaped when read, so a text that merely looks quoted must
// itself be quoted to survive.
bool looksQuoted(const std::string& text) { return !text.empty() && text.front() == '"' && text.back() == '"'; }

// What the parser would turn into something else when written as it is on one line: a null,
// an inline list, a block indicator, a quoted value, or blanks that trimming takes away.
bool needsQuotes(const std::string& text)
{
    return text == "~" || text == "|" || text == "|-" || text == "|+" || isBracketed(text) || looksQuoted(text) || isBlank(text.front())
        || isBlank(text.back());
}

void appendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
            break;
        }
    }
    out += '"';
}

void appendIndent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }
}

std::string KSMLEmitter::emitNode(const KSMLNodePtr& node, int depth)
{
    std::string out;
    emitNode(out, *node, depth);
    return out;
}

void KSMLEmitter::emitNode(std::string& out, const KSMLNode& node, int depth)
{
    if (depth >= 0) {
        appendIndent(out, depth);
        if (!node.tag().empty()) {
            out += node.tag();
            if (node.hasValue() || node.isUnique() || node.isNull())
                out += ':';
        } else {
            out += '-';
        }

        if (node.isNull())
            out += " ~";
        else if (node.hasValue())
            emitValue(out, node, depth);
    }

    bool first = true;
    for (int i = 0; i < node.size(); ++i) {
        if (depth >= 0 || !first)
            out += '\n';
        first = false;
        emitNode(out, *node.childAt(i), depth + 1);
    }
}

void KSMLEmitter::emitValue(std::string& out, const KSMLNode& node, int depth)
{
    const std::string text = node.value<std::string>();
    out += ' ';
    if (text.empty())
        return;

    if (text.find('\n') == std::string::npos) {
        if (needsQuotes(text))
            appendQuoted(out, text);
        else
            out += text;
        return;
    }

    // A block would swallow the node's children, and a block that looks like a list or a quoted
    // value would read back as one; those go on one line with escaped line feeds instead.
    if (node.size() > 0 || isBracketed(text) || looksQuoted(text)) {
        appendQuoted(out, text);
        return;
    }

    if (text.ends_with("\n\n"))
        out += "|+";
    else if (text.ends_with('\n'))
        out += '|';
    else
        out += "|-";

    // A line feed at the very end closes the last line and opens no new one.
    const size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    size_t lineStart = 0;
    for (;;) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos || lineEnd > end)
            lineEnd = end;
        out += '\n';
        appendIndent(out, depth + 1);
        out.append(text, lineStart, lineEnd - lineStart);
        if (lineEnd >= end)
            break;
        lineStart = lineEnd + 1;
    }
}
