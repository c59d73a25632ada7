// The tally of the walk, end to end: a station written as files, zephral
// run on it, its whole report compared.
#include <gtest/gtest.h>

#include <initializer_list>

#include "station.h"

using namespace zt;

namespace {

constexpr std::uint32_t alpha_bit = 0x40000000;   // BBS number 1
constexpr std::uint32_t bravo_bit = 0x20000000;   // BBS number 2
const std::string two_bbs = "1 ALPHA\n2 BRAVO\n";

} // namespace

TEST(Tally, FourMessagesOverTwoBbsAndSevenRules)
{
    // The station worked by hand, as fixtures/stations.h lists it.
    result r = run(worked_tally());
    EXPECT_EQ(r.out, banner +
                         "         ----------- Delivered -----------  ---- Undelivered\n"
                         "BBS Call       B$       B#      PF      PY        B$      PN\n"
                         "\n"
                         "ALPHA           2        0       0       1         0       0\n"
                         "             3000        0       0     450         0       0\n"
                         "\n"
                         "BRAVO           0        0       0       0         1       1\n"
                         "                0        0       0       0      1500     300\n"
                         "\n"
                         "Active messages = 5\n"
                         "\n"
                         "----------------- VARN Mail Analysis End -------------------\n"
                         "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

namespace {

// The report columns in their order.
enum column { bd, bp, pf, py, ubd, upn };

struct counted {
    column col;
    std::int64_t n, bytes;
};

std::string row(const std::string &call, std::initializer_list<counted> got = {})
{
    std::int64_t v[12] = {};
    for (const counted &c : got) {
        v[c.col] += c.n;
        v[c.col + 6] += c.bytes;
    }
    return bbslines(call, v);
}

struct tallycase {
    const char *name;
    std::string fwd;
    std::vector<msg> msgs;
    std::vector<std::string> rows;     // every BBS of the table, in order
    std::string bbs = two_bbs;
    friend void PrintTo(const tallycase &c, std::ostream *os) { *os << c.name; }
};

msg bulletin(const std::string &atbbs, std::uint32_t bits = 0, std::int16_t size = 100,
             const std::string &type = "B$")
{
    return {.type = type, .to = "ALL", .atbbs = atbbs, .bits = bits, .size = size};
}

msg personal(const std::string &to, const std::string &atbbs, std::int16_t size = 100,
             const std::string &type = "PN")
{
    return {.type = type, .to = to, .atbbs = atbbs, .bits = 0, .size = size};
}

std::string dots(std::size_t n) { return std::string(n, '.'); }

// n rule lines of words made of prefix and a counter of three digits, from
// 000 on.
std::string numbered(const std::string &prefix, int n)
{
    std::string lines;
    for (int i = 0; i < n; ++i) {
        std::string k = std::to_string(i);
        lines += prefix + std::string(3 - k.size(), '0') + k + "\n";
    }
    return lines;
}

// 301 headers of call signs that are no BBS of the table, each with the
// rule TX, BRAVO's among them, and ALPHA's rule TX before them and again
// after them: once ranked, ALPHA's call sign and H254's differ by 256.
std::string many_calls()
{
    std::string fwd = "F1 ALPHA\nTX\n";
    for (int i = 0; i < 301; ++i) {
        std::string k = std::to_string(i);
        fwd += "F1 H" + std::string(3 - k.size(), '0') + k + "\nTX\n";
        if (i == 150)
            fwd += "F2 BRAVO\nTX\n";
    }
    return fwd + "F1 ALPHA\nTX\n";
}

// 2,049 headers of call signs without a rule, then AAA, BBB and AAA again,
// each with the rule ALL: the loader numbers AAA 2,049, and the sort that
// rids the rules of repeats must order numbers that take more than its
// first digit of 11 bits.
std::string calls_past_2048()
{
    std::string fwd;
    for (int i = 0; i < 2049; ++i)
        fwd += "F1 H" + std::to_string(10000 + i) + "\n";
    return fwd + "F1 AAA\nALL\nF1 BBB\nALL\nF1 AAA\nALL\n";
}

// Thirteen categories with a "*" that all match the field "******", each in
// a run of its own in the lookup, the most runs that one field can have:
// at each of its six places one category that has there a character below
// "*" and one that has a character above it, and "******" itself.
std::string thirteen_runs()
{
    std::string fwd = "F1 ALPHA\n";
    for (int i = 0; i < 6; ++i)
        fwd += std::string(static_cast<std::size_t>(i), '*') + (i == 0 ? "$*" : "$") + "\n" +
               std::string(static_cast<std::size_t>(i), '*') + (i == 0 ? "A*" : "A") + "\n";
    return fwd + "******\n";
}

// The rows of the BBSes BBS0, BBS1, ... of bbstable(n), nothing counted.
std::vector<std::string> empty_rows(int n)
{
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(row("BBS" + std::to_string(i)));
    return rows;
}

class Tally : public ::testing::TestWithParam<tallycase> {};

} // namespace

TEST_P(Tally, Report)
{
    const tallycase &c = GetParam();
    result r = run({c.bbs, c.fwd, chain(c.msgs)});
    EXPECT_EQ(r.out, report(c.rows, static_cast<int>(c.msgs.size()) + 1));
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Tally,
    ::testing::Values(
        // Fields that name no destination: nothing is tried at all.
        tallycase{"empty_atbbs", "F1 ALPHA\n*\n", {bulletin("")}, {row("ALPHA"), row("BRAVO")}},
        tallycase{"only_dots", "F1 ALPHA\n*\n", {bulletin("....")}, {row("ALPHA"), row("BRAVO")}},
        tallycase{"first_part_with_space", "F1 ALPHA\n*\n", {bulletin(" TX.USA")}, {row("ALPHA"), row("BRAVO")}},
        tallycase{"space_part_ends_the_search", "F1 ALPHA\nTX\n", {bulletin(" .TX")}, {row("ALPHA"), row("BRAVO")}},
        tallycase{"personal_first_part_with_space", "F1 ALPHA\nTX\n", {personal("USERX", " X.TX")},
                  {row("ALPHA"), row("BRAVO")}},
        tallycase{"addressee_keeps_its_space", "F1 ALPHA\n*\n", {personal(" USER", "")},
                  {row("ALPHA", {{upn, 1, 100}}), row("BRAVO")}},
        tallycase{"empty_addressee", "F1 ALPHA\nTX\n", {personal("", "TX")}, {row("ALPHA"), row("BRAVO")}},

        // The first field that matches any rule decides, found or not.
        tallycase{"addressee_only_for_unknown_bbs", "F1 DELTA\nUSERX\nF2 ALPHA\nTX\n", {personal("USERX", "TX")},
                  {row("ALPHA"), row("BRAVO")}},
        tallycase{"empty_call_rule_decides", "F1\nTX\nF2 ALPHA\nUSA\n", {bulletin("TX.USA")},
                  {row("ALPHA"), row("BRAVO")}},
        tallycase{"px_counts_nothing", "F1 ALPHA\nUSERX\nF2 BRAVO\nTX\n", {personal("USERX", "TX", 100, "PX")},
                  {row("ALPHA"), row("BRAVO")}},
        tallycase{"lower_case_p", "F1 ALPHA\nUSERX\n", {personal("USERX", "", 100, "pn")}, {row("ALPHA"), row("BRAVO")}},
        // In list order, not file order, and past a BBS missing from the table.
        tallycase{"personal_first_listed_bbs_in_table", "F1 AAAA\nTX\nF2 BRAVO\nTX\nF3 ALPHA\nTX\n",
                  {personal("USERX", "TX", 1, "PF"), personal("USERX", "TX", 2, "PY"), personal("USERX", "TX", 4, "PN")},
                  {row("ALPHA", {{pf, 1, 1}, {py, 1, 2}, {upn, 1, 4}}), row("BRAVO")}},

        // Splitting the @BBS field.
        tallycase{"empty_parts_dropped", "F1 ALPHA\nUSA\n", {bulletin("TX..USA."), bulletin("..USA")},
                  {row("ALPHA", {{ubd, 2, 200}}), row("BRAVO")}},
        tallycase{"later_part_keeps_its_space", "F1 ALPHA\nUSA\n", {bulletin("TX. USA")}, {row("ALPHA"), row("BRAVO")}},
        tallycase{"later_part_with_space_is_a_field", "F1 ALPHA\n*\n", {bulletin("*X. USA")},
                  {row("ALPHA", {{ubd, 1, 100}}), row("BRAVO")}},
        tallycase{"fields_keep_their_case", "F1 ALPHA\nTX\n", {bulletin("tx")}, {row("ALPHA"), row("BRAVO")}},
        tallycase{"seven_parts_of_a_bulletin", "F1 ALPHA\nTX\n", {bulletin("A.B.C.D.E.F.TX", 0, 7), bulletin("A.B.C.D.E.F.G.TX", 0, 8)},
                  {row("ALPHA", {{ubd, 1, 7}}), row("BRAVO")}},
        tallycase{"six_parts_of_a_personal", "F1 ALPHA\nTX\n",
                  {personal("USERX", "A.B.C.D.E.TX", 6), personal("USERX", "A.B.C.D.E.F.TX", 7)},
                  {row("ALPHA", {{upn, 1, 6}}), row("BRAVO")}},

        // The wildcard and the empty category.
        tallycase{"star_rule_and_star_field", "F1 ALPHA\n*\n", {bulletin("*X", 0, 1), bulletin("X", 0, 2)},
                  {row("ALPHA", {{ubd, 1, 2}}), row("BRAVO")}},
        tallycase{"thirteen_runs_match_one_field", thirteen_runs(), {bulletin("******")},
                  {row("ALPHA", {{ubd, 13, 1300}}), row("BRAVO")}},
        tallycase{"empty_category_never_matches", "F1 ALPHA\n\nF2 BRAVO\nTX\n", {bulletin("TX")},
                  {row("ALPHA"), row("BRAVO", {{ubd, 1, 100}})}},

        // Lookup and counting.
        tallycase{"call_in_two_slots_first_found", "F1 ALPHA\nTX\n", {bulletin("TX", bravo_bit)},
                  {row("ALPHA", {{ubd, 1, 100}}), row("ALPHA")}, "1 ALPHA\n2 ALPHA\n"},
        tallycase{"b_pound_for_each_bit", "F1 ALPHA\nTX\nF2 BRAVO\nTX\n",
                  {bulletin("TX", alpha_bit | bravo_bit, 100, "B#"), bulletin("TX", alpha_bit, 50, "B#"),
                   bulletin("TX", 0, 25, "B#")},
                  {row("ALPHA", {{bp, 2, 150}}), row("BRAVO", {{bp, 1, 100}})}},
        // Counted per BBS in blocks of 256 rules: a run of rules that fills
        // whole blocks, and one that starts one rule past a block's start.
        tallycase{"rules_fill_whole_blocks", "F1 ALPHA\n" + numbered("C", 256), {bulletin("C*", alpha_bit, 10)},
                  {row("ALPHA", {{bd, 256, 2560}}), row("BRAVO")}},
        tallycase{"run_starts_past_a_block_start", "F1 ALPHA\nA\n" + numbered("C", 256), {bulletin("C*", alpha_bit, 10)},
                  {row("ALPHA", {{bd, 256, 2560}}), row("BRAVO")}},
        // More call signs in VARN.FWD than fit a byte.
        tallycase{"more_than_256_call_signs", many_calls(),
                  {bulletin("TX", alpha_bit, 10), personal("USERX", "TX", 20, "PF")},
                  {row("ALPHA", {{bd, 1, 10}, {pf, 1, 20}}), row("BRAVO", {{ubd, 1, 10}})}},
        // More call signs than the sort's first digit can number.
        tallycase{"call_sign_numbers_past_2048", calls_past_2048(), {bulletin("ALL")},
                  {row("AAA", {{ubd, 1, 100}}), row("BBB", {{ubd, 1, 100}})}, "1 AAA\n2 BBB\n"},
        // A full table, and personal messages of each type whose only rules
        // name a BBS that is in none of its slots: counted for none, and
        // nothing is written past the table, as the bulletin after them
        // shows.
        tallycase{"full_table_rules_of_no_slot", "F1 DELTA\nUSERX\nF1 BBS0\nALL\n",
                  {personal("USERX", ""), personal("USERX", "", 100, "PF"), personal("USERX", "", 100, "PY"),
                   bulletin("ALL")},
                  [] {
                      std::vector<std::string> rows = empty_rows(32);
                      rows[0] = row("BBS0", {{ubd, 1, 100}});
                      return rows;
                  }(),
                  bbstable(32)},
        tallycase{"size_ffff_is_minus_1", "F1 ALPHA\nTX\n", {bulletin("TX", alpha_bit, 100), bulletin("TX", alpha_bit, -1)},
                  {row("ALPHA", {{bd, 2, 99}}), row("BRAVO")}},

        // Fields that fill their bytes: cut to 6 characters, and nothing is
        // read past a field. VARN.MSG holds the date "261222" right after
        // the @BBS field.
        tallycase{"addressee_of_7_bytes", "F1 ALPHA\nUSERXY\n", {personal("USERXYZ", "")},
                  {row("ALPHA", {{upn, 1, 100}}), row("BRAVO")}},
        // Both rule words are cut to EUROPE: one rule, counted once.
        tallycase{"rule_words_cut_to_one_category", "F1 ALPHA\nEUROPEAN\nEUROPE\n", {bulletin("EUROPE")},
                  {row("ALPHA", {{ubd, 1, 100}}), row("BRAVO")}},
        tallycase{"long_part_cut", "F1 ALPHA\nEUROPE\n", {bulletin("EUROPEAN")}, {row("ALPHA", {{ubd, 1, 100}}), row("BRAVO")}},
        tallycase{"long_part_tail_is_no_field", "F1 ALPHA\nAN\nF2 BRAVO\nTX\n", {bulletin("EUROPEAN.TX")},
                  {row("ALPHA"), row("BRAVO", {{ubd, 1, 100}})}},
        tallycase{"atbbs_of_39_bytes", "F1 ALPHA\nTXA\n261222\n", {bulletin(dots(36) + "TXA", 0, 1), bulletin(dots(39), 0, 2)},
                  {row("ALPHA", {{ubd, 1, 1}}), row("BRAVO")}},
        tallycase{"type_of_3_bytes", "F1 ALPHA\n*\n",
                  {bulletin("TX", alpha_bit, 100, "B$X"), bulletin("TX", alpha_bit, 100, "B#X"),
                   personal("USERX", "TX", 100, "PNX")},
                  {row("ALPHA"), row("BRAVO")}}),
    [](const auto &info) { return std::string(info.param.name); });
