/*
 * Checks the intrusive reference count kept inside shared_object and the pointers that raise and
 * lower it. Counted reports its own destruction through a counter in the test, so each step can
 * compare the number of holders with the number of objects destroyed.
 */
#include "framework/stdext/shared_object.h"

#include <gtest/gtest.h>

namespace {

class Counted : public stdext::shared_object {
public:
    explicit Counted(int* destroyed)
        : m_destroyed(destroyed)
    {
    }
    ~Counted() override { ++*m_destroyed; }

private:
    // Not owned; the int must outlive every object that points at it, copies included.
    int* m_destroyed;
};
using CountedPtr = stdext::shared_object_ptr<Counted>;

TEST(SharedObject, LastReleaseDestroysOnce)
{
    int destroyed = 0;
    auto* raw = new Counted(&destroyed);
    // A new object has no holder yet; the first pointer takes the count to 1.
    EXPECT_EQ(raw->ref_count(), 0);
    {
        CountedPtr a(raw);
        EXPECT_EQ(raw->ref_count(), 1);
        CountedPtr b = a;
        CountedPtr c;
        c = b;
        EXPECT_EQ(raw->ref_count(), 3);
        CountedPtr moved = std::move(b);
        EXPECT_FALSE(b);
        // The move hands b's reference over, leaving a, c and moved as the three holders.
        EXPECT_EQ(raw->ref_count(), 3);
        a.reset();
        c.reset();
        EXPECT_EQ(destroyed, 0);
        // A raw pointer to a counted object can be turned back into a counted pointer.
        CountedPtr again(moved.get());
        EXPECT_EQ(raw->ref_count(), 2);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedObject, AssignmentTakesTheNewReferenceBeforeReleasingTheOld)
{
    int destroyed = 0;
    CountedPtr p(new Counted(&destroyed));
    // Self-assignment through a copy of the only holder must not destroy the object in between.
    p = *&p;
    EXPECT_EQ(destroyed, 0);
    CountedPtr q(new Counted(&destroyed));
    p = q;
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(p == q);
    // p and q share the second object, so clearing p destroys nothing and clearing q does.
    p = CountedPtr();
    q = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST(SharedObject, CopiedObjectStartsWithItsOwnCount)
{
    int destroyed = 0;
    CountedPtr p(new Counted(&destroyed));
    // The copy shares the destroyed counter but must not take over the count of 1.
    CountedPtr copy(new Counted(*p));
    EXPECT_EQ(copy->ref_count(), 1);
    EXPECT_EQ(p->ref_count(), 1);
}

TEST(SharedObjectDeathTest, DereferencingAnEmptyPointerStops)
{
    CountedPtr empty;
    EXPECT_DEATH((void)empty->ref_count(), "px != nullptr");
}

} // namespace
