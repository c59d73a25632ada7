// The category wildcard: "*" in either string stands for one or more
// characters, and the first difference decides.
#include <gtest/gtest.h>

#include "records.h"

namespace {

struct pair {
    const char *s1, *s2;
    int result;   // 0 match, 1 no match
};

// Each pair is also tried the other way round: the rule is symmetric.
const pair pairs[] = {
    {"TX", "TX", 0},
    {"", "", 0},
    {"*", "*", 0},
    {"T*", "TX", 0},
    {"*", "USA", 0},
    {"ALLUS", "ALL*", 0},
    {"W*X", "WAB", 0},     // only the first difference counts
    {"TA", "T*X", 0},
    {"TX ", "TX*", 0},
    {"\xC4", "*", 0},
    {"T*", "T", 1},        // "*" never stands for nothing
    {"*", "", 1},
    {"TX", "TX*", 1},
    {"TX", "TXA", 1},
    {"T*", "T**", 1},
    {"*X", "*", 1},        // equal "*" passed over, then the category ends
    {"A*", "B*", 1},
    {"T*X", "T*Y", 1},
    {"TX", "tx", 1},
    {"TX ", "TX", 1},
    {"", "A", 1},
};

} // namespace

TEST(Compare, TableInBothArgumentOrders)
{
    for (const pair &p : pairs) {
        EXPECT_EQ(compare(p.s1, p.s2), p.result) << '"' << p.s1 << "\" vs \"" << p.s2 << '"';
        EXPECT_EQ(compare(p.s2, p.s1), p.result) << '"' << p.s2 << "\" vs \"" << p.s1 << '"';
    }
}
