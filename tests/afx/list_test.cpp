/*
 * Checks that a CList keeps insertion order and count when it outgrows one block, and that its
 * destructor destroys each element once, head first.
 */
#include "afxtempl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each destruction by the value's id.
struct Tracked {
    static std::vector<int>* destroyed;
    int id = -1;
    Tracked() = default;
    Tracked(const Tracked&) = default;
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() {
        // A default-constructed value keeps id -1 and goes unrecorded; any other id needs
        // destroyed to point at a vector first.
        if (id >= 0) destroyed->push_back(id);
    }
};
std::vector<int>* Tracked::destroyed = nullptr;

TEST(AfxList, KeepsOrderAndCountAcrossBlocks) {
    CList<std::string, const std::string&> list(10);
    EXPECT_TRUE(list.IsEmpty());
    for (int i = 0; i < 25; ++i) list.AddTail(std::to_string(i));  // three blocks
    EXPECT_EQ(list.GetCount(), 25);
    std::vector<std::string> seen;
    // GetNext also advances pos, which becomes null after the tail and ends the loop.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) seen.push_back(list.GetNext(pos));
    ASSERT_EQ(seen.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], std::to_string(i));
    EXPECT_EQ(list.GetHead(), "0");
    EXPECT_EQ(list.GetTail(), "24");
}

TEST(AfxList, DestructionDestroysEachElementOnceFromHeadToTail) {
    std::vector<int> destroyed;
    Tracked::destroyed = &destroyed;
    {
        CList<Tracked, Tracked&> list;
        for (int i = 0; i < 13; ++i) {
            Tracked t;
            t.id = i;
            list.AddTail(t);
        }
        // Each pass destroyed its local t, so without this 0 to 12 would appear twice in the final
        // comparison.
        destroyed.clear();  // the temporaries above
    }
    std::vector<int> expected;
    for (int i = 0; i < 13; ++i) expected.push_back(i);
    EXPECT_EQ(destroyed, expected);
}

}  // namespace
