/*
 * Checks how KSMLException builds its message: the source of the node or document appears only
 * when it is set, and a line number only together with a source.
 */
#include "framework/ksml/KSMLException.h"

#include "framework/ksml/KSMLDocument.h"

#include <gtest/gtest.h>

TEST(KSMLExceptionTest, MessageNamesTheSourceAndLineWhenKnown)
{
    KSMLNodePtr node = KSMLNode::create("n");
    EXPECT_STREQ(KSMLException(node, "bad").what(), "KSML error: bad");
    node->setSource("/a.ksml:3");
    EXPECT_STREQ(KSMLException(node, "bad").what(), "KSML error in '/a.ksml:3': bad");

    KSMLDocumentPtr doc = KSMLDocument::create();
    EXPECT_STREQ(KSMLException(doc, "bad", 4).what(), "KSML error: bad");
    doc->setSource("/a.ksml");
    EXPECT_STREQ(KSMLException(doc, "bad", 4).what(), "KSML error in '/a.ksml' at line 4: bad");
    // Zero is printed like any other line, so it cannot stand for "no line".
    EXPECT_STREQ(KSMLException(doc, "bad", 0).what(), "KSML error in '/a.ksml' at line 0: bad");
    EXPECT_STREQ(KSMLException(doc, "bad").what(), "KSML error in '/a.ksml': bad");
    // A null document counts as one without a source, and the line is dropped with it.
    EXPECT_STREQ(KSMLException(KSMLDocumentPtr(), "bad", 2).what(), "KSML error: bad");

    // Callers catch the engine's base class at their boundaries.
    try {
        throw KSMLException(node, "bad");
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "KSML error in '/a.ksml:3': bad");
    }
}
