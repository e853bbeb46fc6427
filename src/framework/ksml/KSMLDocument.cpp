/*
 * Creates document roots, empty or filled by a KSMLParser from a file or stream, and writes them
 * back as text. The source is set before parsing starts, so an error raised against the document
 * can name it.
 */
#include "framework/ksml/KSMLDocument.h"

#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLEmitter.h"
#include "framework/ksml/KSMLParser.h"

KSMLDocumentPtr KSMLDocument::create()
{
    KSMLDocumentPtr doc(new KSMLDocument);
    doc->setTag("doc");
    return doc;
}

KSMLDocumentPtr KSMLDocument::parse(const std::string& fileName)
{
    const std::string source = g_resources.resolvePath(fileName);
    // Read under the name the caller gave: the deciphering machine is chosen by that name.
    const std::string text = g_resources.readDecodedFileContents(fileName);
    KSMLDocumentPtr doc(new KSMLDocument);
    doc->setSource(source);
    KSMLParser parser(doc, text);
    parser.parse();
    return doc;
}

KSMLDocumentPtr KSMLDocument::parse(std::istream& in, const std::string& source)
{
    KSMLDocumentPtr doc(new KSMLDocument);
    doc->setSource(source);
    KSMLParser parser(doc, in);
    parser.parse();
    return doc;
}

// Starting at -1 puts the children at depth 0, without indentation; an empty document gives a
// single line feed.
std::string KSMLDocument::emit() { return KSMLEmitter::emitNode(selfPtr(), -1) + "\n"; }
