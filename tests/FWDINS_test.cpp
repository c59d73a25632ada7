// The forwarding list: strictly ascending by (call sign, category) in
// unsigned byte order, a prefix first, and no pair twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "records.h"
#include "rules.h"
#include "station.h"

using namespace zt;

namespace {

struct ordercase {
    const char *name;
    rules sorted;
};

const ordercase ordercases[] = {
    {"prefix_call_first", {{"BBS", "X"}, {"BBSA", "X"}}},
    {"prefix_category_first", {{"X", "EU"}, {"X", "EU*"}}},
    {"categories_of_one_call", {{"BBSA", "*"}, {"BBSA", "ALL"}, {"BBSA", "WX"}}},
    {"call_before_category", {{"BBSA", "WX"}, {"BBSB", "ALL"}}},
    {"empty_first", {{"", ""}, {"", "Z"}, {"A", ""}, {"A", "A"}}},
    {"star_digits_letters", {{"*", "A"}, {"0", "*"}, {"0", "9"}, {"0", "A"}, {"A", "A"}}},
    {"high_byte_after_z", {{"Z", "Z"}, {"Z", "\xC4"}, {"\xC4", "A"}}},
};

} // namespace

// Every insertion order gives the same list; every pair goes in twice, and
// the second time changes nothing. Among the orders each pair is once
// inserted before the head and once after the tail.
TEST(FwdList, EveryInsertionOrderGivesTheSortedList)
{
    for (const ordercase &c : ordercases) {
        std::vector<std::size_t> order(c.sorted.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        do {
            inproc p;
            for (int round = 0; round < 2; ++round)
                for (std::size_t i : order)
                    ASSERT_EQ(fwdins(c.sorted[i].first.c_str(), c.sorted[i].second.c_str()), 0) << c.name;
            ASSERT_EQ(fwdlist(), c.sorted) << c.name;
            EXPECT_EQ(p.out(), "") << c.name;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(FwdList, FreeReleasesEveryNode)
{
    inproc p;
    memcount count;
    EXPECT_EQ(fwdfree(), 0);
    EXPECT_EQ(count.releases, 0);
    for (const char *cat : {"B", "A", "C", "A", "B"})
        ASSERT_EQ(fwdins("X", cat), 0);
    EXPECT_EQ(fwdlist().size(), 3u);
    EXPECT_GE(count.allocs, 3);
    EXPECT_EQ(fwdfree(), 0);
    EXPECT_EQ(count.releases, count.granted);
    EXPECT_EQ(fwdlist(), rules{});
}

// Many inserts from a small alphabet, so that equal pairs, prefixes and the
// high byte come up often. The caller's buffers are reused, with bytes of
// earlier strings left behind the NUL: only the string counts.
TEST(FwdList, RandomInsertsEndSortedAndWithoutDuplicates)
{
    inproc p;
    std::mt19937 rng(20261222);
    const char alphabet[] = {'*', '0', '9', 'A', 'B', 'Z', '\xC4'};
    auto word = [&](char (&buf)[7], unsigned maxlen) {
        std::size_t len = rng() % 100 < 5 ? 6 : rng() % (maxlen + 1);
        for (std::size_t i = 0; i < len; ++i)
            buf[i] = alphabet[rng() % sizeof alphabet];
        buf[len] = '\0';
        for (std::size_t i = len + 1; i < sizeof buf; ++i)
            buf[i] = static_cast<char>('a' + rng() % 26);
        return std::string(buf, len);
    };
    std::set<rule> want;
    char bbs[7], cat[7];
    for (int i = 0; i < 4000; ++i) {
        std::string b = word(bbs, 2), c = word(cat, 3);
        want.emplace(b, c);
        ASSERT_EQ(fwdins(bbs, cat), 0);
    }
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(fwdlist(), rules(want.begin(), want.end()));
    EXPECT_EQ(p.out(), "");
}
