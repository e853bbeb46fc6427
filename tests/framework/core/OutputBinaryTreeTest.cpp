/*
 * Writes node trees through OutputBinaryTree into a FileStream, then checks the raw bytes or reads
 * them back with BinaryTree. Writer and reader share the one stream and its position, so a test
 * seeks to where the tree begins before it asks for the root.
 */
#include "framework/core/OutputBinaryTree.h"

#include "framework/core/BinaryTree.h"
#include "framework/core/FileStream.h"

#include "support/VfsFixture.h"

#include <gtest/gtest.h>

using namespace embr::test;

namespace {

// Low byte first, 254 is FE 00. FE is also the mark that starts a node, so it gets the escape FD
// in front, while the real marks FE and FF stay bare.
TEST(OutputBinaryTree, EscapesPayloadButNotNodeMarks)
{
    FileStreamPtr stream(new FileStream("out", "", true));
    OutputBinaryTree tree(stream);
    EXPECT_EQ(contentOf(stream), "");
    tree.startNode(1);
    tree.addU16(254);
    tree.endNode();
    EXPECT_EQ(contentOf(stream), bytes({ 0xFE, 1, 0xFD, 0xFE, 0, 0xFF }));

    stream->seek(0);
    BinaryTreePtr node = stream->getBinaryTree();
    EXPECT_EQ(node->getU8(), 1u);
    EXPECT_EQ(node->getU16(), 254u);
    EXPECT_FALSE(node->canRead());
}

TEST(OutputBinaryTree, WrittenTreesReadBack)
{
    FileStreamPtr stream(new FileStream("out", "", true));
    stream->addU32(0x4D42534B); // an identifier in front of the tree, as the map files have
    OutputBinaryTree tree(stream);
    tree.startNode(0xFD); // even a type byte is payload and escaped
    tree.addU32(0xFFFEFDFC);
    tree.addString(std::string("\xFE\xFF\xFD", 3));
    tree.startNode(2);
    tree.addPos(1000, 0xFFFE, 7);
    tree.addPoint(Point(0xFF, 3));
    tree.endNode();
    // This byte follows the child but belongs to the root, so the reader must skip the child to
    // reach it.
    tree.addU8(0xFF);
    tree.endNode();

    // Skips the four bytes of the identifier.
    stream->seek(4);
    BinaryTreePtr root = stream->getBinaryTree();
    EXPECT_EQ(root->getU8(), 0xFDu);
    EXPECT_EQ(root->getU32(), 0xFFFEFDFCu);
    EXPECT_EQ(root->getString(), std::string("\xFE\xFF\xFD", 3));
    EXPECT_EQ(root->getU8(), 0xFFu);
    EXPECT_FALSE(root->canRead());
    std::vector<BinaryTreePtr> children = root->getChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->getU8(), 2u);
    EXPECT_EQ(children[0]->getU16(), 1000u);
    EXPECT_EQ(children[0]->getU16(), 0xFFFEu);
    EXPECT_EQ(children[0]->getU8(), 7u);
    Point p = children[0]->getPoint();
    EXPECT_EQ(p.x, 0xFF);
    EXPECT_EQ(p.y, 3);
}

TEST(OutputBinaryTree, RefusesStringsAboveSixteenBits)
{
    FileStreamPtr stream(new FileStream("out", "", true));
    OutputBinaryTree tree(stream);
    try {
        // One more than 65535, the largest length that sixteen bits hold.
        tree.addString(std::string(65536, 's'));
        FAIL();
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "too long string");
    }
    // The length is checked before anything is written.
    EXPECT_EQ(stream->size(), 0u);
}

} // namespace
