// The message index: record decoding and the walk of the chain.
#include <gtest/gtest.h>

#include <cstring>

#include "messages.h"
#include "records.h"
#include "station.h"

using namespace zt;

namespace {

const std::string eofmsg = msg_eof;
const std::string chainmsg = msg_chain;

} // namespace

TEST(Record, DecodesEveryFieldByOffsetLittleEndian)
{
    unsigned char rec[recsize];
    for (std::size_t i = 0; i < recsize; ++i)
        rec[i] = static_cast<unsigned char>(i + 1);
    rec[6] = 0xFF;   // mmsgsize 0xFFFF is -1
    rec[7] = 0xFF;
    rec[136] = 0x00; // mmsglink 0x8000 is negative
    rec[137] = 0x80;
    mdef m = mdef_decode(rec);
    EXPECT_EQ(m.mmsgnr, 0x0201);
    EXPECT_EQ(m.mmsgtype[0], 3);
    EXPECT_EQ(m.mmsgtype[2], 5);
    EXPECT_EQ(m.pad, 6);
    EXPECT_EQ(m.mmsgsize, -1);
    EXPECT_EQ(m.mmsgto[0], 9);
    EXPECT_EQ(m.mmsgto[6], 15);
    EXPECT_EQ(m.mmsgfrom[0], 16);
    EXPECT_EQ(m.mmsgatbbs[0], 23);
    EXPECT_EQ(m.mmsgatbbs[38], 61);
    EXPECT_EQ(m.mmsgdate[0], 62);
    EXPECT_EQ(m.mmsgtitle[0], 69);
    EXPECT_EQ(m.mmsgtitle[39], 108);
    EXPECT_EQ(m.mmsgbits, 0x706F6E6Du);
    EXPECT_EQ(m.mmhbbs[0], 113);
    EXPECT_EQ(m.mmsgtries, 121);
    EXPECT_EQ(m.mmsgbid[0], 122);
    EXPECT_EQ(m.mmsgbid[14], static_cast<char>(136));
    EXPECT_EQ(m.mmsglink, -32768);
}

TEST(Record, FixtureBuilderPutsFieldsAtTheirOffsets)
{
    msg m;
    m.type = "PN";
    m.to = "N0CALL";
    m.atbbs = "W1AW.#NEPA.PA.USA.NOAM";
    m.bits = 0x80000001u;
    m.size = 1234;
    m.link = 2000;
    std::string r = record(m);
    ASSERT_EQ(r.size(), recsize);
    unsigned char rec[recsize];
    std::memcpy(rec, r.data(), recsize);
    mdef d = mdef_decode(rec);
    EXPECT_STREQ(d.mmsgtype, "PN");
    EXPECT_STREQ(d.mmsgto, "N0CALL");
    EXPECT_STREQ(d.mmsgatbbs, "W1AW.#NEPA.PA.USA.NOAM");
    EXPECT_EQ(d.mmsgbits, 0x80000001u);
    EXPECT_EQ(d.mmsgsize, 1234);
    EXPECT_EQ(d.mmsglink, 2000);
}

struct walkcase {
    const char *name;
    std::optional<std::string> msgfile;
    std::string after_banner;   // empty: the report with no BBS
    int active;
    int status;
    friend void PrintTo(const walkcase &c, std::ostream *os) { *os << c.name; }
};

class Walk : public ::testing::TestWithParam<walkcase> {};

TEST_P(Walk, WholeOutputAndStatus)
{
    const walkcase &c = GetParam();
    result r = run({"", "", c.msgfile});
    std::string expected = c.status == 0 ? report({}, c.active) : banner + c.after_banner;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, c.status);
    // What a failure tells on standard error is the diagnostics' table's.
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
    }
}

std::string bytes(std::size_t n, char c = '\0') { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Chain, Walk,
    ::testing::Values(
        walkcase{"missing", std::nullopt, msg_open_msg, 0, 1},
        walkcase{"empty", "", eofmsg, 0, 1},
        walkcase{"one_byte", bytes(1), eofmsg, 0, 1},
        walkcase{"two_bytes_head_past_end", bytes(2), "", 1, 0},
        walkcase{"head_zero_link_zero", msgfile(0, {{0, linkto(0)}}), "", 1, 0},
        walkcase{"head_zero_reads_byte_6", msgfile(0, {{0, linkto(3)}, {3, linkto(0)}}), "", 2, 0},
        walkcase{"example_3_7", msgfile(3, {{3, linkto(7)}, {7, linkto(0)}}), "", 2, 0},
        // Record 475 starts at byte 65,556: a position cut to 16 bits would
        // read byte 20, inside record 0, whose link is 0.
        walkcase{"head_475_beyond_64k", msgfile(475, {{0, linkto(0)}, {475, linkto(474)}, {474, linkto(1)}, {1, linkto(0)}}),
                 "", 3, 0},
        walkcase{"link_2000_followed", msgfile(1, {{1, linkto(2000)}, {2000, linkto(0)}}), "", 2, 0},
        walkcase{"link_2001_ends", msgfile(1, {{1, linkto(2001)}, {2001, linkto(0)}}), "", 1, 0},
        walkcase{"link_minus_1_ends", msgfile(1, {{1, linkto(-1)}}), "", 1, 0},
        walkcase{"link_0x8000_ends", msgfile(1, {{1, linkto(-32768)}}), "", 1, 0},
        walkcase{"head_2500_accepted", msgfile(2500, {{2500, linkto(1)}, {1, linkto(0)}}), "", 2, 0},
        // Record 2001, the first that no link can name, is read where it
        // stands like any head beyond them.
        walkcase{"head_2001_read_where_it_stands", msgfile(2001, {{2001, linkto(1)}, {1, linkto(0)}}), "", 2, 0},
        walkcase{"long_chain", msgfile(1, [] {
                     std::map<int, msg> m;
                     for (int k = 1; k < 2000; ++k)
                         m[k] = linkto(k + 1);
                     m[2000] = linkto(0);
                     m[0] = linkto(0);
                     return m;
                 }()),
                 "", 2000, 0},
        // A broken index never hangs the walk and never passes for a
        // normal run.
        walkcase{"head_record_in_part", cut(msgfile(0, {{0, linkto(0)}}), 6 + 100), eofmsg, 0, 1},
        walkcase{"head_record_one_byte", cut(msgfile(0, {{0, linkto(0)}}), 7), eofmsg, 0, 1},
        walkcase{"negative_head", msgfile(-1, {{0, linkto(0)}}), chainmsg, 0, 1},
        walkcase{"head_0x8000", msgfile(-32768, {{0, linkto(0)}}), chainmsg, 0, 1},
        walkcase{"link_past_end", msgfile(1, {{1, linkto(5)}}), eofmsg, 0, 1},
        walkcase{"link_to_record_in_part", cut(msgfile(1, {{1, linkto(2)}, {2, linkto(0)}}), 6 + 138 * 2 + 137),
                 eofmsg, 0, 1},
        walkcase{"self_loop", msgfile(1, {{1, linkto(1)}}), chainmsg, 0, 1},
        walkcase{"cycle_back_to_head", msgfile(1, {{1, linkto(2)}, {2, linkto(3)}, {3, linkto(1)}}), chainmsg, 0, 1},
        walkcase{"cycle_behind_head", msgfile(9, {{9, linkto(2)}, {2, linkto(3)}, {3, linkto(2)}}), chainmsg, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Walk, EveryRecordButTheLastIsTallied)
{
    msg b;
    b.type = "B$";
    b.atbbs = "ALLUS";
    b.size = 100;
    // Two bulletins in a chain of three: both tallied, the closing record
    // (itself a bulletin for ALPHA) counted as active but not tallied.
    msg last = b;
    last.link = 0;
    b.link = 2;
    msg second = b;
    second.link = 3;
    std::string file = msgfile(1, {{1, b}, {2, second}, {3, last}});
    result r = run({"1 ALPHA\n", "F1 ALPHA\nALLUS\n", file});
    EXPECT_EQ(r.out, report({"ALPHA           0        0       0       0         2       0\n"
                             "                0        0       0       0       200       0\n\n"},
                            3));
    EXPECT_EQ(r.status, 0);

    // A chain of one record: counted, never tallied.
    r = run({"1 ALPHA\n", "F1 ALPHA\nALLUS\n", msgfile(1, {{1, last}})});
    EXPECT_EQ(r.out, report({"ALPHA           0        0       0       0         0       0\n"
                             "                0        0       0       0         0       0\n\n"},
                            1));
}

TEST(Run, ArgumentsChangeNothing)
{
    station s{"1 ALPHA\n", "F1 ALPHA\nALL\n", msgfile(1, {{1, linkto(2)}, {2, linkto(0)}})};
    result plain = run(s);
    for (const auto &args : std::vector<std::vector<std::string>>{{"-h"}, {"--version"}, {"x", "y", "z"}}) {
        result r = run(s, args);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.status, plain.status);
    }
    EXPECT_EQ(plain.status, 0);
}

TEST(Run, FailuresOfTheControlFilesStopBeforeTheIndex)
{
    // None of the files: the BBS table is the first thing read.
    result r = run({});
    EXPECT_EQ(r.out, banner + msg_open_bbs);
    EXPECT_EQ(r.status, 1);

    r = run({"1 ALPHA\n", std::nullopt, msgfile(0, {})});
    EXPECT_EQ(r.out, banner + msg_open_fwd);
    EXPECT_EQ(r.status, 1);

    r = run({std::nullopt, "F1 ALPHA\n", msgfile(0, {})});
    EXPECT_EQ(r.out, banner + msg_open_bbs);
    EXPECT_EQ(r.status, 1);
}

TEST(Walk, HeadPastTheEndWhateverAnEarlierRunLeft)
{
    // The walk reads nothing of a head record past the end of the file: a
    // link left in the record by an earlier run in the same process must
    // not lead it on.
    inproc p({"", "", bytes(2)});
    hdr.mmsglink = 1;
    EXPECT_EQ(zephral(), 0);
    EXPECT_EQ(p.out(), report({}, 1));
}
