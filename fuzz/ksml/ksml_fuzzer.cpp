// Any text must end as a document or a KSMLException: no crash, no read past the input, no other
// kind of exception. A parsed document must also survive being written: the text it emits
// parses into the same tree (every value reads back the same), and emitting is stable from then on.
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

KSMLDocumentPtr parse(std::string_view text)
{
    KSMLDocumentPtr doc = KSMLDocument::create();
    doc->setTag({});
    doc->setSource("fuzz.ksml");
    KSMLParser(doc, text).parse();
    return doc;
}

bool sameTree(const KSMLNode& a, const KSMLNode& b)
{
    if (a.tag() != b.tag() || a.isNull() != b.isNull() || a.size() != b.size())
        return false;
    if (!a.tag().empty() && a.isUnique() != b.isUnique())
        return false;
    if (a.value<std::string>() != b.value<std::string>())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!sameTree(*a.childAt(i), *b.childAt(i)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KSMLDocumentPtr doc;
    try {
        doc = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const KSMLException&) {
        return 0;
    }

    try {
        const std::string first = doc->emit();
        KSMLDocumentPtr back = parse(first);
        if (!sameTree(*doc, *back))
            std::abort();
        const std::string second = back->emit();
        if (parse(second)->emit() != second)
            std::abort();
    } catch (const KSMLException&) {
        // What the emitter writes must always parse.
        std::abort();
    }
    return 0;
}
