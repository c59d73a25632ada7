// The category wildcard: "*" in either string stands for one or more
// characters, and the first difference decides.
#include <gtest/gtest.h>

#include "records.h"
#include "wildcards.h"

TEST(Compare, TableInBothArgumentOrders)
{
    for (const zt::wildcase &p : zt::wildcases) {
        EXPECT_EQ(compare(p.s1, p.s2), p.result) << '"' << p.s1 << "\" vs \"" << p.s2 << '"';
        EXPECT_EQ(compare(p.s2, p.s1), p.result) << '"' << p.s2 << "\" vs \"" << p.s1 << '"';
    }
}
