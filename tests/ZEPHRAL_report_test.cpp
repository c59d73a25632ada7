// The statistics report, compared with literal text.
#include <gtest/gtest.h>

#include <cstring>

#include "records.h"
#include "station.h"

using namespace zt;

namespace {

// One slot: counters and byte totals in the column order of the report,
// B$, B#, PF, PY, undelivered B$, PN.
struct slot {
    std::string call;
    std::int64_t n[6];
    std::int64_t bytes[6];
};

void fill(int j, const slot &s)
{
    struct bbsb &b = bbsb[j];
    std::memset(&b, 0, sizeof b);
    std::strncpy(b.callsign, s.call.c_str(), 6);
    b.bdollar = s.n[0], b.bpound = s.n[1], b.pf = s.n[2], b.py = s.n[3], b.ubdollar = s.n[4], b.upn = s.n[5];
    b.bdollar_bytes = s.bytes[0], b.bpound_bytes = s.bytes[1], b.pf_bytes = s.bytes[2];
    b.py_bytes = s.bytes[3], b.ubdollar_bytes = s.bytes[4], b.upn_bytes = s.bytes[5];
}

struct reportcase {
    const char *name;
    std::vector<slot> slots;    // from slot 0; an empty call sign is a blank slot
    int active;
    std::string body;           // between the headings and the active-message line
    friend void PrintTo(const reportcase &c, std::ostream *os) { *os << c.name; }
};

class Report : public ::testing::TestWithParam<reportcase> {};

TEST_P(Report, ExactText)
{
    const reportcase &c = GetParam();
    inproc p;
    for (std::size_t j = 0; j < c.slots.size(); ++j)
        fill(static_cast<int>(j), c.slots[j]);
    fwdreport(c.active);
    EXPECT_EQ(p.out(), report_body({c.body}, c.active));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Report,
    ::testing::Values(
        reportcase{"empty_table", {}, 0, ""},
        reportcase{"worked_example",
                   {{"BBS1", {12, 3, 0, 4, 7, 2}, {23456, 4100, 0, 8800, 15230, 3900}}},
                   1,
                   "BBS1           12        3       0       4         7       2\n"
                   "            23456     4100       0    8800     15230    3900\n\n"},
        // Every field distinct: each value in its own column.
        reportcase{"six_character_call_and_column_order",
                   {{"N0CALL", {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}}},
                   6,
                   "N0CALL          1        2       3       4         5       6\n"
                   "               10       20      30      40        50      60\n\n"},
        reportcase{"blank_slot_ends_the_list",
                   {{"A", {}, {}}, {"", {1, 1, 1, 1, 1, 1}, {}}, {"C", {}, {}}},
                   3,
                   "A               0        0       0       0         0       0\n"
                   "                0        0       0       0         0       0\n\n"},
        // Numbers wider than their field push the rest of the line right.
        reportcase{"wide_pf_total",
                   {{"BBS1", {}, {0, 0, 123456789, 0, 0, 0}}},
                   2,
                   "BBS1            0        0       0       0         0       0\n"
                   "                0        0 123456789       0         0       0\n\n"},
        reportcase{"negative_totals",
                   {{"BBS1", {1, 0, 0, 0, 1, 0}, {-1200, 0, 0, 0, -3000000000, 0}}},
                   3,
                   "BBS1            1        0       0       0         1       0\n"
                   "            -1200        0       0       0 -3000000000       0\n\n"},
        // Counters past 16 bits and totals past 32 bits do not wrap.
        reportcase{"wide_counters_and_totals",
                   {{"BIG", {0, 70000, 0, 65536, 0, 40000}, {0, 5000000000, 0, 4294967296, 0, 2147483648}}},
                   2001,
                   "BIG             0    70000       0   65536         0   40000\n"
                   "                0 5000000000       0 4294967296         0 2147483648\n\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Report, ThirtyTwoBbses)
{
    inproc p;
    std::vector<std::string> lines;
    for (int j = 0; j < nbbs; ++j) {
        std::string call = "BBS" + std::to_string(j);
        fill(j, {call, {}, {}});
        lines.push_back(bbslines(call));
    }
    fwdreport(33);
    EXPECT_EQ(p.out(), report_body(lines, 33));
}

} // namespace
