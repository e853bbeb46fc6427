/*
 * Checks how a tree of nodes is read from bytes in which 0xFE opens a node, 0xFF closes it and
 * 0xFD escapes the byte after it. rootOf builds the tree from literal bytes, payloadOf collects a
 * node's own bytes, and errorOf turns a failed read into its message. A node's payload excludes
 * its children, which come from getChildren and are read through positions of their own. Damage in
 * the bytes shows up at the first read of a node, not when the root is made.
 */
#include "framework/core/BinaryTree.h"

#include "framework/core/FileStream.h"

#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace embr::test;

namespace {

// The root node of the bytes, read the way the loaders do: a cached stream, then getBinaryTree.
BinaryTreePtr rootOf(const std::string& content)
{
    // The name given here reappears in the stream's errors, as in "in file 'tree': read failed".
    // The local stream pointer ends with this function although nodes are read later, so the node
    // must keep what it needs of the stream.
    FileStreamPtr stream(new FileStream("tree", content));
    return stream->getBinaryTree();
}

std::string payloadOf(const BinaryTreePtr& node)
{
    // Rewinding first makes the result independent of earlier reads; afterwards the node stands at
    // its end.
    node->seek(0);
    std::string payload;
    while (node->canRead())
        payload += static_cast<char>(node->getU8());
    return payload;
}

TEST(BinaryTree, ReadsPayloadAroundChildren)
{
    // The root holds 1 and 0xAA, then a child with 2 and 0xBB, then 0xCC. Its payload joins the
    // parts on both sides of the child.
    BinaryTreePtr root = rootOf(bytes({ 0xFE, 1, 0xAA, 0xFE, 2, 0xBB, 0xFF, 0xCC, 0xFF }));
    EXPECT_EQ(payloadOf(root), bytes({ 1, 0xAA, 0xCC }));
    // The children are found after the payload was read, and read after their parent.
    std::vector<BinaryTreePtr> children = root->getChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(payloadOf(children[0]), bytes({ 2, 0xBB }));
    EXPECT_TRUE(children[0]->getChildren().empty());
}

TEST(BinaryTree, UnescapesReservedBytes)
{
    // After 0xFD the next byte is plain data: 0xFD 0xFE gives 0xFE, and 0xFD 0xFD gives a single
    // 0xFD.
    EXPECT_EQ(payloadOf(rootOf(bytes({ 0xFE, 1, 0xFD, 0xFE, 0, 0xFF }))), bytes({ 1, 0xFE, 0 }));
    EXPECT_EQ(payloadOf(rootOf(bytes({ 0xFE, 0xFD, 0xFD, 0xFF }))), bytes({ 0xFD }));
    // An escaped end inside a child does not end the child.
    BinaryTreePtr root = rootOf(bytes({ 0xFE, 1, 0xFE, 2, 0xFD, 0xFF, 3, 0xFF, 4, 0xFF }));
    EXPECT_EQ(payloadOf(root), bytes({ 1, 4 }));
    EXPECT_EQ(payloadOf(root->getChildren().at(0)), bytes({ 2, 0xFF, 3 }));
}

TEST(BinaryTree, ChildrenReadInAnyOrder)
{
    // The root has three direct children, starting with 1, 2 and 3; the node with 9 lies inside
    // the first and must not be counted here.
    BinaryTreePtr root = rootOf(bytes({ 0xFE, 0, 0xFE, 1, 0xFE, 9, 0xFF, 0xFF, 0xFE, 2, 0xFF, 0xFE, 3, 0xFF, 0xFF }));
    std::vector<BinaryTreePtr> children = root->getChildren();
    ASSERT_EQ(children.size(), 3u);
    // The reads jump between nodes on purpose. A node that relied on where the shared stream was
    // last left would return another node's bytes.
    EXPECT_EQ(children[2]->getU8(), 3u);
    EXPECT_EQ(children[0]->getU8(), 1u);
    EXPECT_EQ(payloadOf(root), bytes({ 0 }));
    EXPECT_EQ(children[1]->getU8(), 2u);
    EXPECT_EQ(children[0]->getChildren().at(0)->getU8(), 9u);
}

TEST(BinaryTree, TypedReadsCheckWhatIsLeft)
{
    BinaryTreePtr node = rootOf(bytes({ 0xFE, 1, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 2, 0, 'h', 'i', 5, 6, 'x', 'y', 'z', 0xFF }));
    EXPECT_EQ(node->getU8(), 1u);
    // Numbers are stored low byte first, so 0x34 0x12 reads as 0x1234.
    EXPECT_EQ(node->getU16(), 0x1234u);
    EXPECT_EQ(node->getU32(), 0x12345678u);
    EXPECT_EQ(node->getString(), "hi");
    Point p = node->getPoint();
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 6);
    EXPECT_EQ(node->getString(2), "xy");
    // The reads so far took 1 + 2 + 4 + 4 + 2 + 2 = 15 bytes; the first string counts 4 for its
    // two-byte length and two letters. Only 'z' is left.
    EXPECT_EQ(node->tell(), 15u);

    // Each read asks for more than the single byte left. getPoint can still take 'z' as its first
    // coordinate and fails on the second, while skip(2) would land on 17 in a payload of 16.
    const struct {
        std::function<void()> read;
        std::string error;
    } failures[] = {
        { [&] { node->getU16(); }, "BinaryTree: getU16 failed" },
        { [&] { node->getU32(); }, "BinaryTree: getU32 failed" },
        { [&] { node->getString(2); }, "BinaryTree: getString failed: string length exceeded buffer size." },
        { [&] { node->getString(); }, "BinaryTree: getU16 failed" },
        { [&] { node->getPoint(); }, "BinaryTree: getU8 failed" },
        { [&] { node->skip(2); }, "BinaryTree: seek failed" },
    };
    for (const auto& f : failures) {
        EXPECT_EQ(errorOf(f.read), f.error);
        // A failed read must put the position back, even when part of it had succeeded, or the
        // next entry would start from the wrong place.
        EXPECT_EQ(node->tell(), 15u) << f.error;
    }
    EXPECT_EQ(node->getU8(), 'z');
    EXPECT_FALSE(node->canRead());
    EXPECT_EQ(errorOf([&] { node->getU8(); }), "BinaryTree: getU8 failed");
}

TEST(BinaryTree, StringLengthMustFitThePayload)
{
    BinaryTreePtr node = rootOf(bytes({ 0xFE, 3, 0, 'a', 'b', 0xFF }));
    EXPECT_EQ(errorOf([&] { node->getString(); }), "BinaryTree: getString failed: string length exceeded buffer size.");
    // The length says 3 but two letters follow. The two length bytes, already read, are given back
    // as well.
    EXPECT_EQ(node->tell(), 0u);
}

TEST(BinaryTree, SeeksUpToThePayloadSize)
{
    BinaryTreePtr node = rootOf(bytes({ 0xFE, 1, 2, 3, 0xFF }));
    // A position equal to the size is allowed and means the end; one further is refused.
    node->seek(3);
    EXPECT_FALSE(node->canRead());
    EXPECT_EQ(errorOf([&] { node->getU8(); }), "BinaryTree: getU8 failed");
    EXPECT_EQ(errorOf([&] { node->seek(4); }), "BinaryTree: seek failed");
    node->seek(1);
    node->skip(1);
    EXPECT_EQ(node->getU8(), 3u);
}

TEST(BinaryTree, StreamsThatEndInsideANodeFailWithTheStreamsError)
{
    const std::string truncated[] = {
        bytes({ 0xFE, 1, 2 }), // no end
        bytes({ 0xFE, 1, 0xFD }), // escape as the last byte
        bytes({ 0xFE, 1, 0xFE, 2, 0xFF }), // a child closed, the root not
        bytes({ 0xFE }),
    };
    for (const std::string& content : truncated) {
        BinaryTreePtr root = rootOf(content);
        // The first payload byte is present in three of these inputs, yet reading it fails,
        // because the node is scanned to its end before any byte is handed out. Asking again for
        // the children fails in the same way.
        EXPECT_EQ(errorOf([&] { root->getU8(); }), "in file 'tree': read failed");
        EXPECT_EQ(errorOf([&] { root->getChildren(); }), "in file 'tree': read failed");
    }
}

TEST(BinaryTree, DeepNestingNeedsNoDeepStack)
{
    // A scan that called itself once per level would exhaust the stack at two million levels.
    const size_t depth = 2'000'000;
    // Opened and never closed: the read ends with the stream's error.
    BinaryTreePtr root = rootOf(bytes({ 0xFE, 7 }) + std::string(depth, '\xFE'));
    EXPECT_EQ(errorOf([&] { root->getU8(); }), "in file 'tree': read failed");
    EXPECT_EQ(errorOf([&] { root->getChildren(); }), "in file 'tree': read failed");

    // Opened and closed again: the root's own payload lies on both sides of the nest.
    root = rootOf(bytes({ 0xFE, 7 }) + std::string(depth, '\xFE') + std::string(depth, '\xFF') + bytes({ 8, 0xFF }));
    EXPECT_EQ(payloadOf(root), bytes({ 7, 8 }));
    // Only the outermost node of the nest is a direct child of the root.
    EXPECT_EQ(root->getChildren().size(), 1u);
}

} // namespace
