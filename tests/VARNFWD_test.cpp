// Loading VARN.FWD: header lines name a BBS, rule lines after a valid one add
// (BBS, category) to the forwarding list, skipped lines do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "messages.h"
#include "FWDLOAD.h"
#include "FWDLOOK.h"
#include "records.h"
#include "rules.h"
#include "station.h"

using namespace zt;

namespace {

struct fwdcase {
    const char *name;
    std::string file;
    rules list;
    friend void PrintTo(const fwdcase &c, std::ostream *os) { *os << c.name; }
};

class Load : public ::testing::TestWithParam<fwdcase> {};

} // namespace

TEST_P(Load, ListAfterTheWholeFile)
{
    const fwdcase &c = GetParam();
    inproc p({std::nullopt, c.file, std::nullopt});
    EXPECT_EQ(varnfwd(), 0);
    EXPECT_EQ(fwdlist(), c.list);
    EXPECT_EQ(p.out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fwd, Load,
    ::testing::Values(
        fwdcase{"example", worked_fwd(), {{"BBSA", "*"}, {"BBSA", "EUROPE"}, {"BBSB", "ALL"}, {"BBSB", "WX"}}},
        fwdcase{"empty_file", "", {}},
        fwdcase{"no_header", "ALL\nWX\n", {}},

        // Header lines: the call sign ends before "-", keeps 6 characters,
        // and must be letters and digits; the empty one is valid.
        fwdcase{"call_ssid", "F1 BBSA-2\nC\n", {{"BBSA", "C"}}},
        fwdcase{"call_cut_to_6", "P9 ABCDEFGH\nC\n", {{"ABCDEF", "C"}}},
        fwdcase{"call_ssid_two_digits", "F1 ABCDE-12\nC\n", {{"ABCDE", "C"}}},
        fwdcase{"call_empty_before_ssid", "X0 -BBSA\nC\n", {{"", "C"}}},
        fwdcase{"call_missing", "F1\nC\n", {{"", "C"}}},
        fwdcase{"call_with_dot", "R2 BB.SX\nC\n", {}},
        fwdcase{"call_with_slash", "R2 BB/SX\nC\n", {}},
        fwdcase{"call_with_high_byte", "F1 BB\xC4\nC\n", {}},
        fwdcase{"lower_case_header", "f1 bbsa\nc\n", {{"BBSA", "C"}}},
        fwdcase{"invalid_header_stops_collecting", "F1 BBSA\nA\nR2 BB.SX\nB\nF2 BBSB\nC\n",
                {{"BBSA", "A"}, {"BBSB", "C"}}},

        // Not of the header form: categories. One of the form never is.
        fwdcase{"header_lookalikes", "F1 BBSA\nF\nF10\nFA\nZ1\nP\xC4\n",
                {{"BBSA", "F"}, {"BBSA", "F10"}, {"BBSA", "FA"}, {"BBSA", "P\xC4"}, {"BBSA", "Z1"}}},
        fwdcase{"header_form_is_no_category", "F1 BBSA\nP1\nC\n", {{"", "C"}}},

        // Only the first character of the first word makes a skipped line,
        // and a skipped line leaves the BBS as it was.
        fwdcase{"skipped", "F1 BBSA\n!X\n#X\n+X\n-X\n.X\n?X\n@X\n# F2 BBSB\nA#\n#A\n", {{"BBSA", "A#"}}},

        fwdcase{"blank_lines_add_the_empty_category_once", "F1 BBSA\n\n   \nX\n", {{"BBSA", ""}, {"BBSA", "X"}}},
        fwdcase{"category_cut_second_word_ignored", "F1 BBSA\nWX EXTRA\nEUROPEAN\n",
                {{"BBSA", "EUROPE"}, {"BBSA", "WX"}}},
        fwdcase{"same_rule_under_two_headers", "F1 BBSA\nWX\nF2 BBSB\nWX\nR3 BBSA\nWX\n",
                {{"BBSA", "WX"}, {"BBSB", "WX"}}},
        // Shorter categories after longer ones: the same category is still
        // one rule.
        fwdcase{"short_after_long", "F1 BBSA\nABCDEF\nX\nXYZ\nX\n", {{"BBSA", "ABCDEF"}, {"BBSA", "X"}, {"BBSA", "XYZ"}}},
        fwdcase{"last_line_without_line_end", "F1 BBSA\nALL", {{"BBSA", "ALL"}}},
        fwdcase{"crlf", "F1 BBSA\r\nALL\r\n", {{"BBSA", "ALL"}}},

        // A long line is one line: what stands far to the right is its
        // third word at best, never a line of its own.
        fwdcase{"long_comment", "F1 BBSA\n#" + std::string(78, ' ') + "TAIL\nX\n", {{"BBSA", "X"}}},
        fwdcase{"long_rule_line", "F1 BBSA\nLONG" + std::string(75, ' ') + "TAIL\n", {{"BBSA", "LONG"}}},
        fwdcase{"long_header_line", "F1" + std::string(77, ' ') + "BBSA\nX\n", {{"BBSA", "X"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Fwd, MissingFile)
{
    inproc p;
    EXPECT_EQ(varnfwd(), 1);
    EXPECT_EQ(p.out(), msg_open_fwd);
    EXPECT_EQ(fwdlist(), rules{});
}

TEST(Fwd, RulesJoinAListThatHoldsSomeAlready)
{
    // The file's rules take their places among those added one by one
    // before, and a pair in both is held once.
    inproc p({std::nullopt, "F1 BBSB\nWX\nALL\nWA\nF1 BBSA\nEU\nF1 BBSC\nZZ\n", std::nullopt});
    ASSERT_EQ(fwdins("BBSB", "WX"), 0);
    ASSERT_EQ(fwdins("BBSB", "WZ"), 0);
    ASSERT_EQ(fwdins("BBSA", "ZZ"), 0);
    ASSERT_EQ(fwdins("BBSD", "A"), 0);
    EXPECT_EQ(varnfwd(), 0);
    EXPECT_EQ(fwdlist(), (rules{{"BBSA", "EU"}, {"BBSA", "ZZ"}, {"BBSB", "ALL"}, {"BBSB", "WA"},
                                {"BBSB", "WX"}, {"BBSB", "WZ"}, {"BBSC", "ZZ"}, {"BBSD", "A"}}));
    EXPECT_EQ(p.out(), "");
}

// Single inserts before and after a whole file stand in one list, and
// freeing it gives back every allocation, whichever way it was made.
TEST(Fwd, FreeReleasesNodesOfEitherKind)
{
    memcount mem;
    {
        inproc p({std::nullopt, "F1 BBSB\nWX\nALL\nF1 BBSA\nEU\n", std::nullopt});
        ASSERT_EQ(fwdins("BBSC", "ZZ"), 0);
        ASSERT_EQ(varnfwd(), 0);
        ASSERT_EQ(fwdins("BBSA", "AA"), 0);
        ASSERT_EQ(fwdins("BBSB", "ZZ"), 0);
        EXPECT_EQ(fwdlist(), (rules{{"BBSA", "AA"}, {"BBSA", "EU"}, {"BBSB", "ALL"}, {"BBSB", "WX"},
                                    {"BBSB", "ZZ"}, {"BBSC", "ZZ"}}));
        EXPECT_EQ(fwdfree(), 0);
        EXPECT_EQ(p.out(), "");
    }
    EXPECT_EQ(mem.releases, mem.granted);
}

// Files beyond the first buffer of the loader: many short runs of rules
// under four call signs, and three long runs with many duplicates (the full
// buffer is sorted and rid of them, and grows only when that leaves it more
// than half full); one rule over and over, past the first time the buffer
// is rid of repeats; and more call signs than the loader's words can number,
// the first of them coming again with their first rule again after the
// others, so that a rule stands on both sides of where the loader settles
// the rules taken, or the last of them alone after the rules settled, a
// header without a rule. The list, and the lookup's counts, are the same
// either way.
TEST(Fwd, LargeFilesGiveTheSameList)
{
    struct big {
        const char *name;
        std::size_t runs, rules_per_run, calls;
        unsigned cats = 100000;     // the categories drawn from
        std::string tail = "";      // after the runs
    };
    for (const big &b : {big{"many_runs", fwdfirstroom + fwdfirstroom / 16, 1, 4},
                         big{"many_rules", 3, 3 * fwdfirstroom, 4},
                         big{"one_rule_over_and_over", 1, fwdfirstroom + 9000, 1, 1},
                         big{"many_call_signs", maxcalls + 4000, 2, maxcalls + 1000},
                         big{"a_header_alone_after_the_rules_settled", maxcalls, 1, maxcalls, 100000, "F1 LAST\n"}}) {
        SCOPED_TRACE(b.name);
        std::string file;
        std::set<rule> want;
        unsigned x = 12345;
        for (std::size_t r = 0; r < b.runs; ++r) {
            std::string n = std::to_string(r % b.calls);
            std::string call = "K" + std::string(5 - n.size(), '0') + n;
            file += "F1 " + call + "\n";
            for (std::size_t k = 0; k < b.rules_per_run; ++k) {
                x = x * 1103515245 + 12345;
                std::string cat = "C" + std::to_string(k == 0 && b.rules_per_run == 2 ? r % b.calls % 1000 : (x >> 8) % b.cats);
                file += cat + "\n";
                want.insert({call, cat});
            }
        }
        file += b.tail;
        inproc p({std::nullopt, file, std::nullopt});
        EXPECT_EQ(varnfwd(), 0);
        EXPECT_EQ(fwdlist(), rules(want.begin(), want.end()));
        for (const char *cat : {"C0", "C7", "C999", "C12345"}) {
            field f = {};
            std::strcpy(f, cat);
            const std::size_t *per = lookmatch(fwdlook, f);
            auto n = static_cast<std::size_t>(
                std::count_if(want.begin(), want.end(), [&](const rule &r) { return r.second == cat; }));
            EXPECT_EQ(per == nullptr ? 0 : per[noslot], n) << cat;
        }
        EXPECT_EQ(p.out(), "");
        fwdfree();
    }
}
