#pragma once

#include "framework/ksml/declarations.h"

#include <string>

// Writes a tree back as KSML text that the parser reads into the same tree: two spaces per
// level, multi-line texts as blocks, and in double quotes every value that would otherwise read
// back as something else.
class KSMLEmitter {
public:
    // A depth below 0 writes the children only, the form of a whole document.
    static std::string emitNode(const KSMLNodePtr& node, int depth = 0);

private:
    static void emitNode(std::string& out, const KSMLNode& node, int depth);
    static void emitValue(std::string& out, const KSMLNode& node, int depth);
};
