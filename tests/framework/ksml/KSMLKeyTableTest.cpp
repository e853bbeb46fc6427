/*
 * Checks how a table of tags and handlers is applied to the children of a node. The tests share
 * the table from keys() and run it over nodes built by hand or parsed from text, each time into
 * fresh Target objects. A Target keeps the converted values and logs which handlers ran and in
 * what order.
 */
#include "framework/ksml/KSMLKeyTable.h"

#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using embr::test::parseKsml;
using embr::test::valueNode;

namespace {

struct Target {
    int width = 0;
    std::string name;
    std::vector<std::string> applied;
    std::vector<std::string> unknown;
};

const KSMLKeyTable<Target>& keys()
{
    // Built once, on the first call. The handlers write only to the Target they are given, so
    // sharing the table carries nothing from one test to the next.
    static const KSMLKeyTable<Target> table = {
        { "width",
            [](Target& t, const KSMLNodePtr& child) {
                // The conversion comes before the log entry, so a value that fails to convert
                // leaves no trace in applied.
                t.width = child->value<int>();
                t.applied.push_back("width=" + child->rawValue());
            } },
        { "name",
            [](Target& t, const KSMLNodePtr& child) {
                t.name = child->value<std::string>();
                t.applied.push_back("name=" + child->rawValue());
            } },
        { "name", [](Target& t, const KSMLNodePtr&) { t.applied.push_back("second name entry"); } },
    };
    return table;
}

// children() leaves out null nodes, so the text must hold at least one node that is not null;
// front() on an empty list is undefined.
KSMLNodePtr firstNode(const std::string& text) { return parseKsml(text)->children().front(); }

// Children kept side by side even when tags repeat, as list items are.
KSMLNodePtr nodeOf(const std::vector<std::pair<std::string, std::string>>& children)
{
    KSMLNodePtr node = KSMLNode::create("Thing", true);
    // With unique nodes the second "width" would replace the first, and the handler would run once
    // instead of twice.
    for (const auto& [tag, value] : children)
        node->addChild(valueNode(tag, value, false));
    return node;
}

TEST(KSMLKeyTable, ChildrenAreAppliedInDocumentOrderAndTheLaterOneWins)
{
    Target t;
    keys().apply(t, nodeOf({ { "width", "4" }, { "name", "first" }, { "width", "9" } }));
    EXPECT_EQ(t.width, 9);
    EXPECT_EQ(t.name, "first");
    EXPECT_EQ(t.applied, (std::vector<std::string> { "width=4", "name=first", "width=9" }))
        << "a key given twice in the table keeps its first entry";

    Target parsed;
    keys().apply(parsed, firstNode("Thing\n  name: b\n  width: 7\n"));
    EXPECT_EQ(parsed.applied, (std::vector<std::string> { "name=b", "width=7" }));
}

TEST(KSMLKeyTable, UnknownKeysArePassedOverOrHandedOn)
{
    // Only the direct children are walked: "other" is reported as unknown, but the "inner" below
    // it is not.
    const KSMLNodePtr node = firstNode("Thing\n  colour: red\n  width: 2\n  Width: 3\n  gone: ~\n  other:\n    inner: 1\n");
    Target quiet;
    keys().apply(quiet, node);
    EXPECT_EQ(quiet.width, 2) << "tags compare exactly";
    EXPECT_EQ(quiet.applied, (std::vector<std::string> { "width=2" }));

    Target told;
    keys().apply(told, node, [](Target& t, const KSMLNodePtr& child) { t.unknown.push_back(child->tag()); });
    EXPECT_EQ(told.unknown, (std::vector<std::string> { "colour", "Width", "other" })) << "null children are not seen";
    EXPECT_EQ(told.width, 2);

    EXPECT_TRUE(keys().hasKey("name"));
    EXPECT_FALSE(keys().hasKey("colour"));
    Target one;
    EXPECT_FALSE(keys().applyChild(one, node->childByTag("colour")));
    EXPECT_TRUE(keys().applyChild(one, node->childByTag("width")));
    EXPECT_EQ(one.width, 2);
}

TEST(KSMLKeyTable, AFailingValueStopsTheWalkWithItsError)
{
    KSMLNodePtr node = nodeOf({ { "width", "4" }, { "name", "x" }, { "width", "wide" }, { "name", "never" } });
    // Nodes built by hand have no source, and without one the message would not name a place.
    node->childAt(2)->setSource("test.ksml:5");
    Target t;
    try {
        keys().apply(t, node);
        FAIL() << "no exception";
    } catch (const KSMLException& e) {
        EXPECT_STREQ(e.what(), "KSML error in 'test.ksml:5': failed to cast node value 'wide' to type 'int'");
    }
    // What was applied before the failure stays applied, and the children after it are not
    // reached.
    EXPECT_EQ(t.applied, (std::vector<std::string> { "width=4", "name=x" }));
    EXPECT_EQ(t.width, 4);
}

} // namespace
