#pragma once

#include "framework/ksml/KSMLNode.h"

#include <iosfwd>
#include <string>

// The root of a KSML tree. Its text lists the children only; its source is the resolved path of
// its file, or the source given to the parser.
class KSMLDocument : public KSMLNode {
public:
    // An empty document tagged "doc", to be filled and emitted.
    static KSMLDocumentPtr create();
    // Reads the file through the resource manager (deciphered there) and parses it; the
    // resource manager's errors reach the caller unchanged.
    static KSMLDocumentPtr parse(const std::string& fileName);
    static KSMLDocumentPtr parse(std::istream& in, const std::string& source);

    std::string emit() override;

private:
    friend class KSMLParser;
    KSMLDocument() = default;
};
