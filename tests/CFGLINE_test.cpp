// Reading the control files: text mode and the first two words of a line.
#include <gtest/gtest.h>

#include <random>

#include "CFGLINE.h"
#include "station.h"
#include "textrule.h"

using namespace zt;

namespace {

struct read_result {
    std::vector<words> lines;
    bool error = false;
};

read_result readlines(const std::string &path)
{
    read_result r;
    textfile in(path.c_str());
    if (!in.is_open()) {
        ADD_FAILURE() << "cannot open " << path;
        return r;
    }
    char w1[wordmax + 1], w2[wordmax + 1];
    // Bounded, so that a reader that never ends fails instead of hanging.
    while (r.lines.size() < 1000 && cfgline(in, w1, w2))
        r.lines.emplace_back(w1, w2);
    r.error = in.error();
    // Once at its end the file stays there.
    EXPECT_FALSE(cfgline(in, w1, w2));
    return r;
}

std::vector<words> lines_of(const std::string &bytes)
{
    tempdir d;
    d.write("f.dat", bytes);
    read_result r = readlines(d.path() + "/f.dat");
    EXPECT_FALSE(r.error);
    return r.lines;
}

std::string rep(std::size_t n, char c) { return std::string(n, c); }

// s filled with spaces to n characters.
std::string pad(std::string s, std::size_t n)
{
    s.resize(n, ' ');
    return s;
}

struct linecase {
    const char *name;
    std::string bytes;
    std::vector<words> lines;
    friend void PrintTo(const linecase &c, std::ostream *os) { *os << c.name; }
};

class CfgLine : public ::testing::TestWithParam<linecase> {};

TEST_P(CfgLine, Words)
{
    const linecase &c = GetParam();
    EXPECT_EQ(lines_of(c.bytes), c.lines);
    // The rule that the random files are checked against says the same.
    EXPECT_EQ(textwords(c.bytes), c.lines);
}

using namespace std::string_literals;

// The bytes 0x80 to 0xFF in order.
const std::string high = [] {
    std::string s;
    for (int c = 0x80; c <= 0xFF; ++c)
        s += static_cast<char>(c);
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Lines, CfgLine,
    ::testing::Values(
        linecase{"lf", "7 n0call\n", {{"7", "N0CALL"}}},
        linecase{"crlf", "7 n0call\r\n8 n1call\r\n", {{"7", "N0CALL"}, {"8", "N1CALL"}}},
        // A CR is dropped wherever it stands; it never ends a line.
        linecase{"lone_cr_inside_word", "7 N0\rCALL\n", {{"7", "N0CALL"}}},
        linecase{"lone_cr_between_lines", "1 A\r2 B\n", {{"1", "A2"}}},
        linecase{"only_crs", "\r\r\r", {}},
        // The last line keeps its last character, with or without CR.
        linecase{"last_line_without_lf", "1 A\n9 N0CALL", {{"1", "A"}, {"9", "N0CALL"}}},
        linecase{"last_line_cr_without_lf", "9 N0CALL\r", {{"9", "N0CALL"}}},
        linecase{"last_word_all", "F1 N0CALL\nALL", {{"F1", "N0CALL"}, {"ALL", ""}}},
        // Ctrl-Z ends the file; the line it cuts keeps its characters.
        linecase{"ctrl_z_mid_line", "9 N0CALL\x1a\n8 N1CALL\n", {{"9", "N0CALL"}}},
        linecase{"ctrl_z_at_line_start", "9 N0CALL\n\x1a" "8 N1CALL\n", {{"9", "N0CALL"}}},
        linecase{"ctrl_z_first_byte", "\x1a" "8 N1CALL\n", {}},
        linecase{"empty_file", "", {}},
        linecase{"empty_line", "\n", {{"", ""}}},
        linecase{"all_spaces", "     \n\n", {{"", ""}, {"", ""}}},
        linecase{"one_word", "7\n", {{"7", ""}}},
        // Nothing carries over from the line before.
        linecase{"word2_not_carried_over", "7 N0CALL\n8\n\n", {{"7", "N0CALL"}, {"8", ""}, {"", ""}}},
        linecase{"tab_is_no_separator", "7\tN0CALL\n", {{"7\tN0CALL", ""}}},
        linecase{"word_of_tabs_cut_to_39", rep(45, '\t') + "\n", {{rep(39, '\t'), ""}}},
        linecase{"leading_and_multiple_spaces", "   7     N0CALL   \n", {{"7", "N0CALL"}}},
        linecase{"third_word_ignored", "7 N0CALL EXTRA WORDS\n", {{"7", "N0CALL"}}},
        linecase{"words_cut_to_39", rep(39, 'a') + " " + rep(40, 'b') + "\n" + rep(41, 'c') + "\n",
                 {{rep(39, 'A'), rep(39, 'B')}, {rep(39, 'C'), ""}}},
        // A line is one line however long: what stands after character 79
        // is neither lost nor a line of its own.
        linecase{"line_of_79", pad("1 N0CALL", 79) + "\n2 N1CALL\n", {{"1", "N0CALL"}, {"2", "N1CALL"}}},
        linecase{"line_of_100", pad("1 N0CALL", 79) + pad("5 N5CALL", 21) + "\n2 N1CALL\n",
                 {{"1", "N0CALL"}, {"2", "N1CALL"}}},
        linecase{"second_word_after_column_79", "1" + rep(90, ' ') + "N0CALL\n", {{"1", "N0CALL"}}},
        linecase{"line_of_100000", "7" + rep(100000 - 7, ' ') + "N0CALL\n8 N1CALL\n",
                 {{"7", "N0CALL"}, {"8", "N1CALL"}}},
        linecase{"word_of_100000", rep(100000, 'a') + " b\n2 c\n", {{rep(39, 'A'), "B"}, {"2", "C"}}},
        linecase{"line_of_100000_without_lf", "7 N0CALL " + rep(100000, 'x'), {{"7", "N0CALL"}}},
        // A NUL ends the text of its line; the character before it stays,
        // and the rest of the line up to its LF is passed over.
        linecase{"nul_after_call", "9 N0CALL\0REST 5 X\n8 N1CALL\n"s, {{"9", "N0CALL"}, {"8", "N1CALL"}}},
        linecase{"nul_inside_word", "9 N0C\0ALL\n"s, {{"9", "N0C"}}},
        linecase{"nul_first", "\0 7 X\n8 Y\n"s, {{"", ""}, {"8", "Y"}}},
        linecase{"nul_then_long_rest", "1 A\0"s + pad("", 200) + "2 B" + pad("", 200) + "\n3 C\n",
                 {{"1", "A"}, {"3", "C"}}},
        linecase{"nul_in_last_line_without_lf", "9 N0CALL\0junk"s, {{"9", "N0CALL"}}},
        linecase{"last_line_a_nul_alone", "9 N0CALL\n\0"s, {{"9", "N0CALL"}, {"", ""}}},
        linecase{"ctrl_z_after_nul", "1 A\0xx\x1a\n2 B\n"s, {{"1", "A"}}},
        // Only a to z are upper-cased; their neighbours and high bytes stay.
        linecase{"high_bytes_unchanged", "\x80\xe9z\xff `az{@\n", {{"\x80\xe9Z\xff", "`AZ{@"}}},
        linecase{"every_high_byte", high.substr(0, 39) + " " + high.substr(39) + "\n",
                 {{high.substr(0, 39), high.substr(39, 39)}}},
        // The same in a line of one word, the most common kind: a high byte
        // is no letter, even one whose low seven bits are a to z.
        linecase{"high_bytes_of_a_word_alone", "\xe1z\xfa\xc1`a{\xe9\xe1Z\xfaz\r\n\xe1\xfaz\n1 LAST LINE\n",
                 {{"\xe1Z\xfa\xc1`A{\xe9\xe1Z\xfaZ", ""}, {"\xe1\xfaZ", ""}, {"1", "LAST"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Random files of words around the longest kept, over the bytes that the
// rule treats apart, and lines that cross the reader's buffer: read as the
// rule reads them.
TEST(CfgLine, RandomFilesReadAsTheRuleSays)
{
    std::mt19937 rng(20261222);
    const std::string common = "aAzZ`{@09-*.#\x80\xff\x7f";
    const std::string rare = "\r\t\x01\x1f";
    for (int file = 0; file < 40; ++file) {
        std::string bytes;
        while (bytes.size() < 40000) {
            int nwords = static_cast<int>(rng() % 5);
            for (int w = 0; w < nwords; ++w) {
                bytes.append(rng() % 3, ' ');
                auto len = rng() % 8 == 0 ? 30 + rng() % 16 : 1 + rng() % 9;
                for (unsigned k = 0; k < len; ++k)
                    bytes += rng() % 40 == 0 ? rare[rng() % rare.size()] : common[rng() % common.size()];
                if (w + 1 < nwords)
                    bytes += ' ';
            }
            if (rng() % 300 == 0)
                bytes += '\0';
            bytes += rng() % 2 ? "\r\n" : "\n";
        }
        if (file % 4 == 1)
            bytes.pop_back();   // no LF at the end
        if (file % 4 == 2)
            bytes.insert(rng() % bytes.size(), 1, '\x1a');
        SCOPED_TRACE(file);
        tempdir d;
        d.write("f.dat", bytes);
        textfile in((d.path() + "/f.dat").c_str());
        std::vector<words> got;
        char w1[wordmax + 1], w2[wordmax + 1];
        while (got.size() < 100000 && cfgline(in, w1, w2))
            got.emplace_back(w1, w2);
        EXPECT_EQ(got, textwords(bytes));
    }
}

TEST(CfgLine, TwoFilesOpenAtOnceKeepTheirOwnLines)
{
    tempdir d;
    d.write("a", "1 AAA\n2 AAB\n3 AAC\n");
    d.write("b", "7 BBA\n8 BBB\n");
    textfile a((d.path() + "/a").c_str()), b((d.path() + "/b").c_str());
    char w1[wordmax + 1], w2[wordmax + 1];
    std::vector<words> got;
    for (textfile *f : {&a, &b, &a, &b, &a, &b})
        got.emplace_back(cfgline(*f, w1, w2) ? words(w1, w2) : words("end", ""));
    EXPECT_EQ(got, (std::vector<words>{{"1", "AAA"}, {"7", "BBA"}, {"2", "AAB"}, {"8", "BBB"}, {"3", "AAC"},
                                       {"end", ""}}));
}

TEST(CfgLineReadError, IsKnown)
{
    // /proc/self/mem is a regular file that fails with EIO at offset 0,
    // which is never mapped: no line, and the error is known.
    read_result r = readlines("/proc/self/mem");
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.error);
    // A directory is not even opened.
    tempdir d;
    EXPECT_FALSE(textfile(d.path().c_str()).is_open());
}

} // namespace
