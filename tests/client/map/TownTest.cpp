/*
 * Checks single town records and the manager that lists them. One helper builds a town, whose
 * temple is invalid unless a position is passed, and the other reduces a list to its names, so a
 * single comparison covers both content and order. The manager cases each build their own manager,
 * since a clear changes what later failed lookups return.
 */
#include "client/map/TownManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TownPtr town(uint32_t id, const std::string& name, const Position& temple = Position()) { return TownPtr(new Town(id, name, temple)); }

std::vector<std::string> namesOf(const TownList& towns)
{
    std::vector<std::string> names;
    for (const TownPtr& t : towns)
        names.push_back(t->getName());
    return names;
}

TEST(TownTest, TempleIsKeptOnlyWhenValid)
{
    const Town empty;
    EXPECT_EQ(empty.getId(), 0u);
    EXPECT_EQ(empty.getName(), "");
    EXPECT_FALSE(empty.getTemplePos().isValid());
    EXPECT_FALSE(town(3, "Harbour")->getTemplePos().isValid());
    const TownPtr harbour = town(3, "Harbour", Position(100, 200, 7));
    EXPECT_EQ(harbour->getId(), 3u);
    EXPECT_EQ(harbour->getName(), "Harbour");
    EXPECT_EQ(harbour->getTemplePos(), Position(100, 200, 7));
}

TEST(TownManagerTest, TownsKeepListOrderAndTheFirstOfAnId)
{
    TownManager towns;
    towns.addTown(town(2, "Second"));
    towns.addTown(town(1, "First"));
    // The second town with id 2 is dropped and the null pointer is ignored, so id 2 keeps
    // answering "Second".
    towns.addTown(town(2, "Impostor"));
    towns.addTown(nullptr);
    EXPECT_EQ(namesOf(towns.getTowns()), (std::vector<std::string> { "Second", "First" }));
    EXPECT_EQ(towns.getTown(2)->getName(), "Second");
    EXPECT_EQ(towns.getTownByName("First")->getId(), 1u);
    // No duplicate surfaces once id 2 is gone, and removing the unknown id 99 has no effect.
    towns.removeTown(2);
    towns.removeTown(99);
    EXPECT_EQ(namesOf(towns.getTowns()), (std::vector<std::string> { "First" }));
}

TEST(TownManagerTest, LookupsFindTheEmptyTownUntilTheFirstClear)
{
    TownManager towns;
    towns.addTown(town(1, "First"));
    // The name "first" misses because lookups by name are case-sensitive.
    for (const TownPtr& missing : { towns.getTown(42), towns.getTownByName("Nowhere"), towns.getTownByName("first") }) {
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->getId(), 0u);
        EXPECT_EQ(missing->getName(), "");
        EXPECT_FALSE(missing->getTemplePos().isValid());
    }
    // Both misses yield the same object, not two equal ones.
    EXPECT_EQ(towns.getTown(42), towns.getTown(43));

    towns.clear();
    EXPECT_TRUE(towns.getTowns().empty());
    EXPECT_FALSE(towns.getTown(42));
    EXPECT_FALSE(towns.getTownByName("Nowhere"));
    // A town added after the clear is found; what is missing stays none.
    towns.addTown(town(5, "Later"));
    EXPECT_EQ(towns.getTown(5)->getName(), "Later");
    EXPECT_FALSE(towns.getTown(6));
}

TEST(TownManagerTest, SortOrdersNamesByteByByteKeepingEqualNamesInOrder)
{
    TownManager towns;
    for (const auto& [id, name] : std::vector<std::pair<uint32_t, std::string>> {
             { 1, "beta" }, { 2, "Zeta" }, { 3, "Alpha" }, { 4, "Zeta" }, { 5, "\xc9vora" }, { 6, "" } })
        towns.addTown(town(id, name));
    // The byte 0xC9 lands after "beta" only if bytes compare as unsigned. Ids 2 and 4 share a
    // name, so their order holds only with a stable sort.
    towns.sort();
    std::vector<uint32_t> ids;
    for (const TownPtr& t : towns.getTowns())
        ids.push_back(t->getId());
    // Upper case before lower case, Latin-1 letters after both.
    EXPECT_EQ(ids, (std::vector<uint32_t> { 6, 3, 2, 4, 1, 5 }));
}

} // namespace
