/*
 * Pins the behaviour of KSMLNode: lookups, typed reads, and how adding a child replaces, merges
 * with or joins what is already there. Small trees come first, often compared as flat "tag=value"
 * lists. The uniqueness rule is then repeated on parents with hundreds of children, where a long
 * random sequence runs in parallel on real nodes and on a plain list model. The last tests cover
 * merging among many siblings and children that leave or outlive their parent.
 */
#include "framework/ksml/KSMLNode.h"

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/ksml/KSMLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using embr::test::parseKsml;
using embr::test::valueNode;

namespace {

// Walks by index instead of through children(), so null children show up as well, for example as
// "gone=". List items have no tag and appear as "=a".
std::vector<std::string> tagsAndValues(const KSMLNodePtr& node)
{
    std::vector<std::string> out;
    for (int i = 0; i < node->size(); ++i) {
        const KSMLNodePtr child = node->childAt(i);
        out.push_back(child->tag() + "=" + child->rawValue());
    }
    return out;
}

// Returns the message of the failed cast, or an empty string if the value converted, so a cast
// that wrongly succeeds fails the comparison in the caller. The source is set so that the message
// has a place to name.
template <class T> std::string castError(const std::string& raw)
{
    KSMLNodePtr node = valueNode("key", raw);
    node->setSource("doc.ksml:4");
    try {
        node->value<T>();
    } catch (const KSMLException& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(KSMLNodeTest, NewNodeIsEmpty)
{
    KSMLNodePtr node = KSMLNode::create();
    EXPECT_EQ(node->tag(), "");
    EXPECT_EQ(node->rawValue(), "");
    EXPECT_EQ(node->source(), "");
    EXPECT_FALSE(node->isUnique());
    EXPECT_FALSE(node->isNull());
    EXPECT_EQ(node->size(), 0);
    EXPECT_TRUE(KSMLNode::create("tag", true)->isUnique());
}

TEST(KSMLNodeTest, NullChildIsInvisibleToLookupsButCounted)
{
    KSMLNodePtr node = KSMLNode::create();
    KSMLNodePtr nullChild = KSMLNode::create("color", true);
    nullChild->setNull(true);
    node->addChild(nullChild);

    EXPECT_EQ(node->findChild("color"), nullptr);
    EXPECT_FALSE(node->hasChild("color"));
    EXPECT_FALSE(node->hasChildren());
    EXPECT_TRUE(node->children().empty());
    // Indexed access still reaches the null child, so a loop over size() and childAt() has to
    // check isNull() itself, while a loop over children() need not.
    EXPECT_EQ(node->size(), 1);
    EXPECT_EQ(node->childAt(0), nullChild);
    EXPECT_EQ(node->valueOr("color", "none"), "none");
}

TEST(KSMLNodeTest, LookupsAreExactAndInDocumentOrder)
{
    KSMLNodePtr node = KSMLNode::create();
    node->addChild(valueNode("item", "1", false));
    node->addChild(valueNode("item", "2", false));
    node->addChild(valueNode("Item", "3"));

    // Both "item" nodes are non-unique and stay side by side; a lookup by tag gives the earlier
    // one.
    EXPECT_EQ(node->findChild("item")->rawValue(), "1");
    EXPECT_EQ(node->findChild("Item")->rawValue(), "3");
    EXPECT_EQ(node->findChild("ITEM"), nullptr);
    EXPECT_EQ(node->childByTag("item")->rawValue(), "1");
    EXPECT_EQ(node->children().size(), 3u);
    EXPECT_EQ(node->valueOr("Item", "x"), "3");
}

TEST(KSMLNodeTest, MissingChildrenRaiseWithTheNodesSource)
{
    KSMLNodePtr node = KSMLNode::create("root");
    node->setSource("/ui/main.otui:7");
    node->addChild(valueNode("a", "1"));

    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The place named is the parent's, since a child that was not found has no source to offer.
    // With one child, index 1 is the first one past the end.
    const std::vector<Case> cases = {
        { "childByTag", [&] { node->childByTag("b"); }, "KSML error in '/ui/main.otui:7': child node with tag 'b' not found" },
        { "valueAt", [&] { node->valueAt<int>("b"); }, "KSML error in '/ui/main.otui:7': child node with tag 'b' not found" },
        { "childAt -1", [&] { node->childAt(-1); }, "KSML error in '/ui/main.otui:7': child node with index '-1' not found" },
        { "childAt size", [&] { node->childAt(1); }, "KSML error in '/ui/main.otui:7': child node with index '1' not found" },
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const KSMLException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    EXPECT_EQ(node->valueAt<int>("a"), 1);
}

TEST(KSMLNodeTest, TextValueUnquotesAndUnescapesInOnePass)
{
    // One pass matters where an escaped backslash precedes a letter: in "C:\\new" the two
    // backslashes become one and the n stays a letter, whereas separate passes could take the
    // remaining \n for a line break. An unknown escape such as \q keeps its backslash, and so does
    // a backslash left at the end once the closing quote is removed. With a quote on just one side
    // the text is left as it is.
    const struct {
        const char* raw;
        const char* text;
    } cases[] = {
        { R"("a\tb")", "a\tb" },
        { R"(a\tb)", R"(a\tb)" },
        { R"(")", "" },
        { R"("")", "" },
        { R"("C:\\new")", R"(C:\new)" },
        { R"("\\\\server")", R"(\\server)" },
        { R"("say \"hi\"")", R"(say "hi")" },
        { R"("it\'s")", "it's" },
        { R"("line\nnext")", "line\nnext" },
        { R"("\q stays")", R"(\q stays)" },
        { R"("ends\")", R"(ends\)" },
        { R"("open)", R"("open)" },
        { R"(close")", R"(close")" },
        { "plain text", "plain text" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueNode("k", c.raw)->value<std::string>(), c.text) << c.raw;
}

TEST(KSMLNodeTest, TypedValuesConvertOrRaiseTheCastError)
{
    EXPECT_TRUE(valueNode("k", "true")->value<bool>());
    EXPECT_FALSE(valueNode("k", "false")->value<bool>());
    EXPECT_EQ(valueNode("k", "-12")->value<int>(), -12);
    // The largest value the type holds; 70000 further down must raise instead of wrapping round.
    EXPECT_EQ(valueNode("k", "65535")->value<uint16_t>(), 65535);
    EXPECT_FLOAT_EQ(valueNode("k", "1.5")->value<float>(), 1.5f);
    // A missing leading zero is accepted after a minus sign, while ".5" and "+.5" are refused
    // below.
    EXPECT_FLOAT_EQ(valueNode("k", "-.5")->value<float>(), -0.5f);
    EXPECT_DOUBLE_EQ(valueNode("k", "-.25")->value<double>(), -0.25);
    EXPECT_EQ(valueNode("k", "10 20")->value<Point>(), Point(10, 20));
    EXPECT_EQ(valueNode("k", "30 40")->value<Size>(), Size(30, 40));
    const Rect rect = valueNode("k", "10 20 30 40")->value<Rect>();
    EXPECT_EQ(rect.left(), 10);
    // The bottom edge is inclusive: 20 + 40 - 1 = 59.
    EXPECT_EQ(rect.bottom(), 59);
    // The fourth pair of digits is the alpha value: hexadecimal 80 is 128.
    EXPECT_EQ(valueNode("k", "#ff000080")->value<Color>(), Color(255, 0, 0, 128));

    // Conversions take the whole text or nothing: other letter case, surrounding spaces and
    // trailing characters all raise, and the message quotes the raw value unchanged.
    const std::string prefix = "KSML error in 'doc.ksml:4': failed to cast node value ";
    EXPECT_EQ(castError<bool>("True"), prefix + "'True' to type 'bool'");
    EXPECT_EQ(castError<bool>("1"), prefix + "'1' to type 'bool'");
    EXPECT_EQ(castError<bool>(" true"), prefix + "' true' to type 'bool'");
    EXPECT_EQ(castError<int>("12a"), prefix + "'12a' to type 'int'");
    EXPECT_EQ(castError<uint16_t>("70000"), prefix + "'70000' to type 'unsigned short'");
    EXPECT_EQ(castError<float>(".5"), prefix + "'.5' to type 'float'");
    EXPECT_EQ(castError<double>("+.5"), prefix + "'+.5' to type 'double'");
    EXPECT_EQ(castError<Point>("10 20 "), prefix + "'10 20 ' to type '" + stdext::type_name<Point>() + "'");
    EXPECT_EQ(castError<Color>("Red"), prefix + "'Red' to type '" + stdext::type_name<Color>() + "'");
    // Typed reads see the raw value: quotes are not removed for them.
    EXPECT_EQ(castError<int>("\"5\""), prefix + "'\"5\"' to type 'int'");
}

TEST(KSMLNodeTest, AddChildReplacesByTheUniquenessRule)
{
    KSMLNodePtr node = KSMLNode::create();
    node->addChild(valueNode("first", "x"));
    node->addChild(valueNode("color", "blue"));
    node->addChild(valueNode("last", "y"));

    // The replacement takes over the old node's position, index 1, instead of going to the end.
    KSMLNodePtr red = valueNode("color", "red");
    node->addChild(red);
    EXPECT_EQ(tagsAndValues(node), (std::vector<std::string> { "first=x", "color=red", "last=y" }));
    EXPECT_EQ(node->childAt(1), red);

    // Written without a colon it still replaces a unique one, and becomes unique itself.
    KSMLNodePtr plain = valueNode("color", "green", false);
    node->addChild(plain);
    EXPECT_EQ(tagsAndValues(node), (std::vector<std::string> { "first=x", "color=green", "last=y" }));
    EXPECT_TRUE(plain->isUnique());

    KSMLNodePtr list = KSMLNode::create();
    // Two non-unique nodes with the same tag do not collide. Nodes with an empty tag are outside
    // the rule altogether, so "a" and "b" both stay although they are flagged unique.
    list->addChild(valueNode("item", "1", false));
    list->addChild(valueNode("item", "2", false));
    list->addChild(valueNode("", "a", true));
    list->addChild(valueNode("", "b", true));
    EXPECT_EQ(tagsAndValues(list), (std::vector<std::string> { "item=1", "item=2", "=a", "=b" }));

    // A unique newcomer takes the first place of its tag and removes every other one.
    list->addChild(valueNode("item", "3"));
    EXPECT_EQ(tagsAndValues(list), (std::vector<std::string> { "item=3", "=a", "=b" }));
}

TEST(KSMLNodeTest, NullNodeCancelsAnEarlierKey)
{
    KSMLNodePtr node = KSMLNode::create();
    node->addChild(valueNode("font", "verdana"));
    KSMLNodePtr cancel = KSMLNode::create("font", true);
    cancel->setNull(true);
    node->addChild(cancel);
    // The null node takes the place of the old one, so the parent still counts one child while
    // lookups by tag find nothing.
    EXPECT_EQ(node->size(), 1);
    EXPECT_FALSE(node->hasChild("font"));
}

TEST(KSMLNodeTest, UniqueNodesWithChildrenMerge)
{
    KSMLDocumentPtr doc = parseKsml("style: old\n"
                                    "  b: 3\n"
                                    "  c: 4\n");
    KSMLNodePtr newStyle = valueNode("style", "new");
    newStyle->setSource("new.ksml:1");
    newStyle->addChild(valueNode("a", "1"));
    newStyle->addChild(valueNode("b", "2"));
    doc->addChild(newStyle);

    ASSERT_EQ(doc->size(), 1);
    KSMLNodePtr style = doc->childAt(0);
    EXPECT_EQ(style, newStyle);
    // The old children come first and the newcomer's are added on top by the uniqueness rule: b=2
    // takes the place of b=3, c=4 stays, and a=1 goes to the end.
    EXPECT_EQ(tagsAndValues(style), (std::vector<std::string> { "b=2", "c=4", "a=1" }));
    // The value is the old node's, while the object and its source are the newcomer's.
    EXPECT_EQ(style->rawValue(), "old");
    EXPECT_EQ(style->source(), "new.ksml:1");

    // Without children on both sides the newcomer simply replaces the old node.
    KSMLNodePtr bare = valueNode("style", "bare");
    // The newcomer has no children, so nothing is merged: the old value goes and b, c and a go
    // with it.
    doc->addChild(bare);
    EXPECT_EQ(doc->childAt(0)->rawValue(), "bare");
    EXPECT_EQ(doc->childAt(0)->size(), 0);
}

TEST(KSMLNodeTest, MergeCopyAndCloneNeverShareChildren)
{
    KSMLNodePtr source = valueNode("src", "v1");
    source->setSource("a.ksml:3");
    source->addChild(valueNode("x", "1"));
    KSMLNodePtr hidden = KSMLNode::create("gone", true);
    hidden->setNull(true);
    source->addChild(hidden);

    KSMLNodePtr target = valueNode("dst", "v2", false);
    // Merging takes over the tag and the source and adds copies of the children, but the target
    // keeps its own value and unique flag.
    target->merge(source);
    EXPECT_EQ(target->tag(), "src");
    EXPECT_EQ(target->source(), "a.ksml:3");
    EXPECT_EQ(target->rawValue(), "v2");
    EXPECT_FALSE(target->isUnique());
    EXPECT_EQ(target->size(), 2);
    EXPECT_NE(target->childAt(0), source->childAt(0));

    KSMLNodePtr copied = valueNode("other", "v3", false);
    copied->addChild(valueNode("old", "z"));
    // Copying, unlike merging, replaces everything: the value and the unique flag come from the
    // source, and the earlier child "old" is gone.
    copied->copy(source);
    EXPECT_EQ(copied->tag(), "src");
    EXPECT_EQ(copied->rawValue(), "v1");
    EXPECT_TRUE(copied->isUnique());
    EXPECT_EQ(tagsAndValues(copied), (std::vector<std::string> { "x=1", "gone=" }));
    EXPECT_TRUE(copied->childAt(1)->isNull());

    KSMLNodePtr cloned = source->clone();
    // Changing a child of the clone must not show in the source, which it would if the two shared
    // child nodes.
    cloned->childAt(0)->setValue("changed");
    EXPECT_EQ(source->childAt(0)->rawValue(), "1");
    EXPECT_EQ(cloned->source(), "a.ksml:3");

    // Onto itself: copy changes nothing and merge adds each child once.
    source->copy(source);
    // The children have to be read before the old ones are dropped, or copying a node onto itself
    // would empty it.
    EXPECT_EQ(source->size(), 2);
    KSMLNodePtr list = KSMLNode::create();
    list->addValueItem("a");
    // The walk must cover just the children present at the start, since each one added would
    // otherwise be visited in turn without end. The item has no tag, so its copy is appended
    // instead of replacing it.
    list->merge(list);
    EXPECT_EQ(tagsAndValues(list), (std::vector<std::string> { "=a", "=a" }));
}

TEST(KSMLNodeTest, RemoveChildByIdentityAndBuildingHelpers)
{
    KSMLNodePtr node = KSMLNode::create();
    KSMLNodePtr a = valueNode("a", "1", false);
    node->addChild(a);
    // An equal tag and value are not enough: a different object is not found, and the call leaves
    // the node unchanged.
    node->removeChild(valueNode("a", "1", false));
    EXPECT_EQ(node->size(), 1);
    node->removeChild(a);
    EXPECT_EQ(node->size(), 0);

    node->addValueItem("first");
    node->addValueItem("first");
    node->setChildValue("key", "1");
    // The second call replaces the value set by the first, whereas the repeated addValueItem above
    // adds a second item.
    node->setChildValue("key", "2");
    EXPECT_EQ(tagsAndValues(node), (std::vector<std::string> { "=first", "=first", "key=2" }));
    EXPECT_FALSE(node->childAt(0)->isUnique());
    node->clearChildren();
    EXPECT_EQ(node->size(), 0);
}

namespace {

// The uniqueness rule walked over a plain list, as a node with few children applies it, for
// comparison with nodes that are large enough to index their children by tag.
struct ModelNode {
    // These three fields mirror what the uniqueness rule reads or changes, plus the value that
    // tells nodes apart.
    std::string tag;
    std::string value;
    bool unique = false;
};
using ModelPtr = std::shared_ptr<ModelNode>;

void modelAdd(std::vector<ModelPtr>& children, const ModelPtr& added)
{
    // Untagged entries are appended without any comparison, so list items never replace one
    // another.
    if (added->tag.empty()) {
        children.push_back(added);
        return;
    }
    // A collision needs the same tag and at least one unique side. The first match gives the
    // position that the new entry takes.
    auto it = std::find_if(
        children.begin(), children.end(), [&](const ModelPtr& c) { return c->tag == added->tag && (c->unique || added->unique); });
    if (it == children.end()) {
        children.push_back(added);
        return;
    }
    // The newcomer may have been non-unique and have met a unique entry; it carries the flag from
    // now on.
    added->unique = true;
    *it = added;
    // Entries are compared by pointer, so if the added node already sits elsewhere in the list,
    // those entries stay while others with its tag go.
    std::erase_if(children, [&](const ModelPtr& c) { return c != added && c->tag == added->tag; });
}

} // namespace

// Two parents of a few hundred children each, changed by a long fixed sequence of adds (unique
// or not, list items, nodes already there or in the other parent), tag and flag changes of
// children, removals and clears: after every step both hold what the plain rule gives.
TEST(KSMLNodeTest, ManyChildrenFollowTheUniquenessRuleAsAFewDo)
{
    // The fixed seed lets a failing step be reached again by running the test again.
    std::mt19937 random(20240611);
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // About one tag in eight is empty, for list items. The others come from 400 names, few enough
    // for collisions to be frequent and enough for the parents to grow large.
    auto someTag = [&] { return below(8) == 0 ? std::string() : "t" + std::to_string(below(400)); };

    KSMLNodePtr parents[2] = { KSMLNode::create("a"), KSMLNode::create("b") };
    std::vector<ModelPtr> models[2];
    // The same object in the tree and in the model, wherever it sits.
    std::map<const KSMLNode*, ModelPtr> modelOf;
    int made = 0;
    size_t largest = 0;

    for (int step = 0; step < 6000; ++step) {
        const size_t p = below(2);
        KSMLNodePtr& parent = parents[p];
        std::vector<ModelPtr>& model = models[p];
        const size_t op = below(100);
        // An empty list also leads here, because the branches below draw an index with
        // below(model.size()), and zero would mean a remainder by zero.
        if (op < 55 || model.empty()) {
            KSMLNodePtr node = valueNode(someTag(), std::to_string(made++), below(2) == 0);
            // Taken before the node is added, since adding may turn its unique flag on; the model
            // has to arrive at that change by its own rule.
            auto mirror = std::make_shared<ModelNode>(ModelNode { node->tag(), node->rawValue(), node->isUnique() });
            // The key is a bare address. A removed node may be freed and its address given to a
            // new one, so the entry is overwritten here for every node made.
            modelOf[node.get()] = mirror;
            modelAdd(model, mirror);
            parent->addChild(node);
        } else if (op < 65) {
            // A node already held here or by the other parent.
            const KSMLNodePtr& from = parents[below(2)];
            if (from->size() == 0)
                continue;
            // Held by its own pointer, since adding it may rearrange the very list it was taken
            // from.
            KSMLNodePtr node = from->childAt(static_cast<int>(below(static_cast<size_t>(from->size()))));
            modelAdd(model, modelOf.at(node.get()));
            parent->addChild(node);
        } else if (op < 78) {
            const size_t i = below(model.size());
            const std::string tag = someTag();
            // The change is made on the child, with no call on the parent, yet later adds and
            // lookups must go by the new tag. Renaming alone replaces nothing, so siblings may
            // share a tag until the next add with that tag.
            parent->childAt(static_cast<int>(i))->setTag(tag);
            model[i]->tag = tag;
        } else if (op < 91) {
            const size_t i = below(model.size());
            const bool unique = below(2) == 0;
            // Turning the flag on does not remove siblings with the same tag either; the flag
            // counts when a node is added.
            parent->childAt(static_cast<int>(i))->setUnique(unique);
            model[i]->unique = unique;
        } else if (op < 99 || step % 2000 != 0) {
            // The first entry that is this very node goes, wherever i pointed.
            const size_t i = below(model.size());
            parent->removeChild(parent->childAt(static_cast<int>(i)));
            model.erase(std::find(model.begin(), model.end(), model[i]));
        } else {
            // Reached only when op is 99 and the step is a multiple of 2000, so clearing is rare
            // and the lists have room to grow.
            parent->clearChildren();
            model.clear();
        }
        largest = std::max(largest, model.size());

        // Both parents are compared, because a node can be a child of both and a change made
        // through one then shows in the other.
        for (size_t q = 0; q < 2; ++q) {
            ASSERT_EQ(parents[q]->size(), static_cast<int>(models[q].size())) << "step " << step;
            for (size_t i = 0; i < models[q].size(); ++i) {
                const KSMLNodePtr child = parents[q]->childAt(static_cast<int>(i));
                // Compares identity, not content, so a copy in the right place with the right tag
                // would still fail.
                ASSERT_EQ(modelOf.at(child.get()), models[q][i]) << "step " << step << ", child " << i;
                ASSERT_EQ(child->tag(), models[q][i]->tag) << "step " << step;
                ASSERT_EQ(child->isUnique(), models[q][i]->unique) << "step " << step;
            }
        }
    }
    EXPECT_GT(largest, 200u) << "the sequence should have grown nodes far past a few children";
}

TEST(KSMLNodeTest, StylesMergeAlsoAmongManySiblings)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "style" + std::to_string(i) + ": v" + std::to_string(i) + "\n  b: 3\n  c: 4\n";
    KSMLDocumentPtr doc = parseKsml(text);
    ASSERT_EQ(doc->size(), 100);

    KSMLNodePtr newStyle = valueNode("style42", "new");
    newStyle->addChild(valueNode("a", "1"));
    newStyle->addChild(valueNode("b", "2"));
    doc->addChild(newStyle);
    ASSERT_EQ(doc->size(), 100);
    EXPECT_EQ(doc->childAt(42), newStyle);
    EXPECT_EQ(tagsAndValues(newStyle), (std::vector<std::string> { "b=2", "c=4", "a=1" }));
    // As with few siblings, the merged node keeps the old value, and the neighbour checked next
    // must be untouched.
    EXPECT_EQ(newStyle->rawValue(), "v42");
    EXPECT_EQ(doc->childAt(43)->rawValue(), "v43");

    // A parsed line is added before the lines below it: a repeated style read from text starts
    // without children and takes the old one's place whole.
    KSMLDocumentPtr repeated = parseKsml(text + "style42: again\n  a: 1\n");
    ASSERT_EQ(repeated->size(), 100);
    EXPECT_EQ(tagsAndValues(repeated->childAt(42)), (std::vector<std::string> { "a=1" }));
    EXPECT_EQ(repeated->childAt(42)->source(), "test.ksml:301");
}

TEST(KSMLNodeTest, AChildOutlivingItsParentCanStillChange)
{
    KSMLNodePtr kept;
    {
        KSMLNodePtr parent = KSMLNode::create();
        for (int i = 0; i < 100; ++i)
            parent->addChild(valueNode("k" + std::to_string(i), "v"));
        // The parent is destroyed at the end of this block while the child lives on through this
        // pointer; the setters called below must not reach back into it.
        kept = parent->childAt(50);
    }
    kept->setTag("renamed");
    kept->setUnique(false);
    EXPECT_EQ(kept->tag(), "renamed");

    // And one that was taken out of its parent no longer speaks for it.
    KSMLNodePtr parent = KSMLNode::create();
    for (int i = 0; i < 100; ++i)
        parent->addChild(valueNode("k" + std::to_string(i), "v"));
    KSMLNodePtr taken = parent->childAt(10);
    parent->removeChild(taken);
    // The new tag equals that of a child still in the parent, so a parent that kept following the
    // removed node would confuse the two.
    taken->setTag("k20");
    parent->addChild(valueNode("k10", "back"));
    // With the old "k10" removed, 99 children remain and the tag is free, so the new node is
    // appended at index 99 instead of taking position 10.
    EXPECT_EQ(parent->size(), 100);
    EXPECT_EQ(parent->childAt(99)->rawValue(), "back");
    EXPECT_EQ(parent->findChild("k20")->rawValue(), "v");
}
