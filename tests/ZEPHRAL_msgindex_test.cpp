// The message index larger than any chain can reach.
#include <gtest/gtest.h>

#include "station.h"

using namespace zt;

TEST(MsgIndex, FileBeyondTheFarthestRecord)
{
    // The head's highest value, 32767, names the record at 4,521,852, the
    // farthest one any chain reaches; a megabyte of garbage follows it.
    msg far;
    far.atbbs = "ALL";
    far.size = 700;
    far.link = 1;
    msg last;
    last.type = "XX";
    std::string f = msgfile(32767, {{1, last}, {32767, far}});
    ASSERT_EQ(f.size(), 6u + 138u * 32768u);
    f.append(1 << 20, '\xff');
    result r = run({"1 ALPHA\n", "F1 ALPHA\nALL\n", f});
    EXPECT_EQ(r.out, report({"ALPHA           0        0       0       0         1       0\n"
                             "                0        0       0       0       700       0\n\n"},
                            2));
    EXPECT_EQ(r.status, 0);
}
