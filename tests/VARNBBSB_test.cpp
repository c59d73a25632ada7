// The neighbour BBS table from VARNBBSB.DAT.
#include <gtest/gtest.h>

#include <sstream>

#include "messages.h"
#include "records.h"
#include "station.h"

using namespace zt;

namespace {

// The report of BBSes with nothing counted.
std::string listing(const std::vector<std::string> &calls)
{
    std::vector<std::string> lines;
    for (const auto &c : calls)
        lines.push_back(bbslines(c));
    return report(lines, 1);
}

std::string range(const std::string &number, const std::string &call)
{
    return banner + fill(msg_range, {number, call});
}

// A VARN.MSG whose head record lies past its end: nothing tallied, 1 active.
const std::string nomsg(2, '\0');

std::string lines(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += std::to_string(n % 32) + " C" + std::to_string(n) + "\n";
    return s;
}

std::vector<std::string> calls(int from, int to)
{
    std::vector<std::string> v;
    for (int n = from; n <= to; ++n)
        v.push_back("C" + std::to_string(n));
    return v;
}

struct bbscase {
    const char *name;
    std::optional<std::string> bbs;
    std::string out;
    int status;
    friend void PrintTo(const bbscase &c, std::ostream *os) { *os << c.name; }
};

class BbsTable : public ::testing::TestWithParam<bbscase> {};

TEST_P(BbsTable, WholeOutputAndStatus)
{
    const bbscase &c = GetParam();
    result r = run({c.bbs, "", nomsg});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    // What a failure tells on standard error is the diagnostics' table's.
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Load, BbsTable,
    ::testing::Values(
        bbscase{"missing", std::nullopt, banner + msg_open_bbs, 1},
        bbscase{"empty_file", "", listing({}), 0},
        bbscase{"two_lines", "0 n0call\r\n31 N1CALL-5\r\n", listing({"N0CALL", "N1CALL"}), 0},
        bbscase{"last_line_keeps_its_character", "1 N1CALL\n9 N0CALL", listing({"N1CALL", "N0CALL"}), 0},
        bbscase{"duplicates_fill_two_slots", "1 N0CALL\n1 N0CALL\n", listing({"N0CALL", "N0CALL"}), 0},

        // Call signs: cut at "-", at most six characters, emptied whole by
        // anything but letters and digits among them. An empty one ends the
        // table.
        bbscase{"call_ssid_dropped", "1 N0CALL-1\n", listing({"N0CALL"}), 0},
        bbscase{"call_seven_keeps_six", "1 N0CALLX\n", listing({"N0CALL"}), 0},
        bbscase{"call_hyphen_inside", "1 N0C-ALL\n", listing({"N0C"}), 0},
        bbscase{"call_starts_with_hyphen", "1 -X\n2 N1CALL\n", listing({}), 0},
        bbscase{"call_slash_after_six", "1 N0CALL/P\n", listing({"N0CALL"}), 0},
        bbscase{"call_slash_inside_six", "1 N0/CAL\n2 N1CALL\n", listing({}), 0},
        bbscase{"call_punct_before_hyphen", "1 N0.C-1\n", listing({}), 0},
        bbscase{"call_high_byte", "1 N0CAL\xc9\n", listing({}), 0},
        bbscase{"call_missing", "5\n2 N1CALL\n", listing({}), 0},
        bbscase{"tab_instead_of_space", "1\tN0CALL\n2 N1CALL\n", listing({}), 0},
        bbscase{"blank_slot_ends_table", "1 N0CALL\n\n2 N1CALL\n", listing({"N0CALL"}), 0},
        bbscase{"line_of_spaces_ends_table", "1 N0CALL\n   \n2 N1CALL\n", listing({"N0CALL"}), 0},
        // A long line takes one slot, its tail none.
        bbscase{"long_line_one_slot", "1 N0CALL" + std::string(80, ' ') + "2 N2CALL\n3 N3CALL\n",
                listing({"N0CALL", "N3CALL"}), 0},
        bbscase{"nul_rest_takes_no_slot", "1 N0CALL\0 2 X\n3 N3CALL\n"s, listing({"N0CALL", "N3CALL"}), 0},

        // Only 32 lines are read: a bad line 33 does not matter.
        bbscase{"forty_lines_read_32", lines(0, 31) + "99 BAD\n" + lines(33, 39), listing(calls(0, 31)), 0},

        // The number must be 0 to 31; the message shows it exactly.
        bbscase{"range_32", "32 N0CALL\n", range("32", "N0CALL"), 1},
        bbscase{"range_minus_1", "-1 N0CALL\n", range("-1", "N0CALL"), 1},
        bbscase{"range_65536", "65536 N0CALL\n", range("65536", "N0CALL"), 1},
        bbscase{"range_2_to_32", "4294967296 N0CALL\n", range("4294967296", "N0CALL"), 1},
        bbscase{"range_2_to_31", "2147483648 N0CALL\n", range("2147483648", "N0CALL"), 1},
        bbscase{"range_huge", "99999999999999999999 N0CALL\n", range("99999999999999999999", "N0CALL"), 1},
        bbscase{"range_huge_negative", "-99999999999999999999 N0CALL\n", range("-99999999999999999999", "N0CALL"), 1},
        bbscase{"range_leading_zeros_negative", "-0005 N0CALL\n", range("-5", "N0CALL"), 1},
        bbscase{"range_many_leading_zeros", "0000000000000000000032 N0CALL\n", range("32", "N0CALL"), 1},
        bbscase{"range_plus", "+32 N0CALL\n", range("32", "N0CALL"), 1},
        bbscase{"range_digits_then_letters", "99abc N0CALL\n", range("99", "N0CALL"), 1},
        bbscase{"range_call_cut", "40 n0call-7\n", range("40", "N0CALL"), 1},
        // An invalid call sign shows empty: two blanks before the hyphen.
        bbscase{"range_invalid_call", "40 N0/CAL\n", range("40", ""), 1},
        bbscase{"range_no_call", "-3\n", range("-3", ""), 1},
        // A range error stops the loading: no report, whatever follows.
        bbscase{"range_on_fifth_line", lines(0, 3) + "32 N4CALL\n" + lines(5, 9), range("32", "N4CALL"), 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BbsTable, NumberGivesTheMask)
{
    inproc p({"0 A0\n1 A1\n2 A2\n15 A15\n16 A16\n30 A30\n31 A31\n"
              "+7 P7\n007 Z7\nabc L0\n12abc D12\n-0 M0\n\t5 T5\n+ S0\n-x H0\n", "", nomsg});
    ASSERT_EQ(varnbbsb(), 0);
    EXPECT_EQ(p.out(), "");
    struct {
        const char *call;
        std::uint32_t flags;
    } want[] = {{"A0", 0x80000000u}, {"A1", 0x40000000u}, {"A2", 0x20000000u}, {"A15", 0x00010000u},
                {"A16", 0x00008000u}, {"A30", 0x00000002u}, {"A31", 0x00000001u}, {"P7", 0x01000000u},
                {"Z7", 0x01000000u}, {"L0", 0x80000000u}, {"D12", 0x00080000u}, {"M0", 0x80000000u},
                {"T5", 0x04000000u}, {"S0", 0x80000000u}, {"H0", 0x80000000u}};
    int j = 0;
    for (const auto &w : want) {
        SCOPED_TRACE(w.call);
        EXPECT_STREQ(bbsb[j].callsign, w.call);
        EXPECT_EQ(bbsb[j].flags, w.flags);
        ++j;
    }
    for (; j < nbbs; ++j) {
        EXPECT_STREQ(bbsb[j].callsign, "");
        EXPECT_EQ(bbsb[j].flags, 0u);
    }
}

TEST(BbsTable, BlankSlotIsStillFilled)
{
    // Slot 1 is blank (number 0, no call sign) and ends the table for its
    // readers, but slot 2 is loaded all the same.
    inproc p({"1 N0CALL\n\n2 N1CALL\n", "", nomsg});
    ASSERT_EQ(varnbbsb(), 0);
    EXPECT_STREQ(bbsb[0].callsign, "N0CALL");
    EXPECT_EQ(bbsb[0].flags, 0x40000000u);
    EXPECT_STREQ(bbsb[1].callsign, "");
    EXPECT_EQ(bbsb[1].flags, 0x80000000u);
    EXPECT_STREQ(bbsb[2].callsign, "N1CALL");
    EXPECT_EQ(bbsb[2].flags, 0x20000000u);
    EXPECT_EQ(bbsb[3].flags, 0u);
}

TEST(BbsTable, MaskDecidesDeliveredThroughTheTally)
{
    // Bulletins for BBS 0 and BBS 31, each forwarded to the other only: the
    // mask of BBS n is bit 31 - n of the message's forwarded-to bits.
    msg to0;
    to0.type = "B$";
    to0.atbbs = "ALL";
    to0.size = 100;
    to0.bits = 0x00000001u;
    msg to31 = to0;
    to31.size = 300;
    to31.bits = 0x80000000u;
    result r = run({"0 N0CALL\n31 N1CALL\n", "F1 N0CALL\nALL\nF2 N1CALL\nALL\n", chain({to0, to31})});
    EXPECT_EQ(r.out, report({"N0CALL          1        0       0       0         1       0\n"
                             "              300        0       0       0       100       0\n\n",
                             "N1CALL          1        0       0       0         1       0\n"
                             "              100        0       0       0       300       0\n\n"},
                            3));
    EXPECT_EQ(r.status, 0);
}

TEST(BbsTable, ExampleStationListsItsBbses)
{
    // The station of the README: its six neighbours, in file order.
    result r = run_in(ZEPHRAL_SOURCE_DIR "/examples/station");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.out.compare(0, banner.size(), banner), 0);
    // The count line of each BBS starts with its call sign.
    std::vector<std::string> listed;
    std::size_t at = r.out.find("PN\n\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream body(r.out.substr(at + 4));
    for (std::string line; std::getline(body, line) && line.rfind("Active", 0) != 0;)
        if (!line.empty() && line[0] != ' ')
            listed.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(listed, (std::vector<std::string>{"K3PNB", "W2NYB", "N1NEB", "VE3TOB", "W8OHB", "KA4SEB"}));
}

} // namespace
