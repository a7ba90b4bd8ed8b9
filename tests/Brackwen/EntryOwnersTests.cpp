#include "Brackwen/EntryOwners.h"

#include <gtest/gtest.h>

#include <string>

using Brackwen::EntryOwners;

namespace {

// Long enough that the paths fill several chunks, many enough that the
// table grows several times.
std::string pathOf(int i) { return "folder/" + std::string(200, char('a' + i % 26)) + "/" + std::to_string(i); }
// Every third entry is stored under a name other than its path.
std::string keyOf(int i) { return i % 3 ? pathOf(i) : "stored/" + std::to_string(i); }

} // namespace

TEST(EntryOwners, EveryPathKeepsItsOwnerAndWhetherItWasWritten)
{
    constexpr int count = 20000;
    EntryOwners owners;
    for (int i = 0; i < count; ++i) {
        bool first = false;
        ASSERT_TRUE(owners.claim(pathOf(i), keyOf(i), first));
        EXPECT_TRUE(first);
        if (i % 2)
            owners.markWritten(pathOf(i));
    }
    EXPECT_EQ(owners.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        bool first = true;
        // The same entry again may write its path; another one may not.
        EXPECT_TRUE(owners.claim(pathOf(i), keyOf(i), first));
        EXPECT_FALSE(first);
        EXPECT_FALSE(owners.claim(pathOf(i), "other/" + std::to_string(i), first));
        EXPECT_EQ(owners.isWritten(pathOf(i), keyOf(i)), i % 2 == 1) << i;
        EXPECT_FALSE(owners.isWritten(pathOf(i), "other/" + std::to_string(i)));
    }
    EXPECT_EQ(owners.size(), size_t(count));
    EXPECT_FALSE(owners.isWritten(pathOf(count), keyOf(count)));
}
