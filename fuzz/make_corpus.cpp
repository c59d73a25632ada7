// Writes the seed corpus of the fuzz target, one file per station:
//
//   zephral_make_corpus OUTDIR EXAMPLE_STATION_DIR
//
// The seeds are the example station, the worked examples of the forwarding
// file and of the tally, and damaged or odd stations: every line-end and
// end-of-file mix of the text files, long lines, huge numbers, every kind of
// broken message chain, over-long record fields, failing allocations and
// failing reads.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "layout.h"
#include "msgfile.h"
#include "stations.h"

namespace {

using zfuzz::station;
namespace fs = std::filesystem;

using zt::chain;
using zt::cut;
using zt::linkto;
using zt::msg;
using zt::msgfile;

msg m(std::string type, std::string to, std::string atbbs, std::uint32_t bits, int size)
{
    msg r;
    r.type = std::move(type);
    r.to = std::move(to);
    r.atbbs = std::move(atbbs);
    r.bits = bits;
    r.size = static_cast<std::int16_t>(size);
    return r;
}

// A literal that holds NUL bytes, all of it but its terminator.
template <std::size_t N> std::string bin(const char (&a)[N]) { return std::string(a, N - 1); }

// A small station that most message seeds share.
const std::string bbs3 = "0 ALPHA\n1 BRAVO\n2 CHARLY\n";
const std::string fwd3 = "F1 ALPHA\nALL*\nTX\nF2 BRAVO\nBRAVO\nUSA\n*\nF3 CHARLY\nW*X\nEU\n";

std::map<std::string, station> seeds(const fs::path &example)
{
    std::map<std::string, station> s;
    const std::string some = chain({m("B$", "ALL", "ALLUS", 0x80000000u, 1200), m("PN", "BRAVO", "", 0, 300)});

    // Files present or missing.
    s["files_none"] = {};
    s["files_bbs_only"] = {bbs3, {}, {}, {}};
    s["files_no_fwd"] = {bbs3, {}, some, {}};
    s["files_no_msg"] = {bbs3, fwd3, {}, {}};
    s["files_no_bbs"] = {{}, fwd3, some, {}};
    s["files_all_empty"] = {"", "", "", {}};
    s["files_empty_control"] = {"", "", std::string(2, '\0'), {}};

    s["example_station"] = {zt::readfile(example / "varnbbsb.dat"), zt::readfile(example / "varn.fwd"),
                            zt::readfile(example / "varn.msg"), {}};

    // The forwarding file that shows every kind of line, and a chain with a
    // message for each of its rules.
    s["worked_forwarding_file"] = {
        "1 BBSA\n2 BBSB\n", zt::worked_fwd(),
        chain({m("B$", "ALL", "WX", 0x40000000u, 100), m("B#", "ALL", "EUROPE", 0x40000000u, 200),
               m("B$", "ALL", "USA", 0, 300), m("PY", "BBSB", "ALL", 0, 400)}),
        {}};
    // The tally of four messages over two BBSes and seven rules.
    const zt::station tally = zt::worked_tally();
    s["worked_tally"] = {tally.bbs, tally.fwd, tally.msg, {}};
    // One BBS with every column filled: 12 B$ (23456 bytes), 3 B# (4100),
    // 4 PY (8800), 7 undelivered B$ (15230), 2 PN (3900).
    {
        std::vector<msg> v;
        for (int i = 0; i < 11; ++i)
            v.push_back(m("B$", "ALL", "ALL", 0x80000000u, 1954));
        v.push_back(m("B$", "ALL", "ALL", 0x80000000u, 23456 - 11 * 1954));
        v.push_back(m("B#", "ALL", "ALL", 0x80000000u, 1000));
        v.push_back(m("B#", "ALL", "ALL", 0x80000000u, 1000));
        v.push_back(m("B#", "ALL", "ALL", 0x80000000u, 2100));
        for (int i = 0; i < 4; ++i)
            v.push_back(m("PY", "BBS1", "", 0, 2200));
        for (int i = 0; i < 6; ++i)
            v.push_back(m("B$", "ALL", "ALL", 0, 2000));
        v.push_back(m("B$", "ALL", "ALL", 0, 3230));
        v.push_back(m("PN", "BBS1", "", 0, 1900));
        v.push_back(m("PN", "BBS1", "", 0, 2000));
        s["worked_report"] = {"0 BBS1\n", "F1 BBS1\nALL\nBBS1\n", chain(v), {}};
    }

    // Line ends and ends of file in the text files.
    s["text_crlf"] = {"0 n0call\r\n31 N1CALL-5\r\n", "F1 N0CALL\r\nALL\r\r\n\rTX\r\n", some, {}};
    s["text_lone_cr"] = {"1 AL\rPHA\r2 BRAVO\n", "F1 AL\rPHA\rALL\n\rTX\r", some, {}};
    s["text_ctrlz_inside"] = {"1 ALPHA\n2 BR\x1a" "AVO\n3 X\n", "F1 ALPHA\nALL\x1aTX\n", some, {}};
    s["text_ctrlz_first"] = {"\x1a" "1 ALPHA\n", "\x1a" "F1 ALPHA\nALL\n", some, {}};
    s["text_nul"] = {bin("1 ALPHA\0garbage\n2 BRAVO\n\0\n3 CHARLY"), bin("F1 ALPHA\nA\0LL\n\0\nTX\nF2 BRAVO\nUS\0\n"),
                     some, {}};
    s["text_no_final_lf"] = {"9 N0CALL", "F9 N0CALL\nALL", some, {}};
    s["text_mixed"] = {bin("1 ALPHA\r\r\n  3    CHARLY  extra words\r\n2\tBRAVO\n\0\r\n\x1a junk"),
                       bin("\n\rF1 ALPHA\r\n\r\nALL\0X\r\nf2 bravo\n\tTX\n\x1a"), some, {}};
    s["text_high_bytes"] = {"2 BRAVO\n1 \xe9LPHA\n\xff\xfe 3\n", "F\xb1 ALPHA\nP\x80 BRAVO\nF2 BRAVO\n\xe9T\xe9\nALL\n",
                            chain({m("B$", "ALL", "\xe9T\xe9", 0, 10), m("B$", "ALL", "ALL", 0, 20)}), {}};
    {
        std::string longword(5000, 'X');
        std::string line79(79, 'A'), line80(80, 'B'), line100(100, 'C');
        s["text_long_lines"] = {"1 ALPHA " + longword + "\n2 " + longword + "\n3 BRAVO\n",
                                "# " + longword + "\nF1 ALPHA\n" + line79 + "\n" + line80 + "\n" + line100 +
                                    "\nF2 " + longword + "\nALL\nF3 BRAVO\nALL " + longword + "\n",
                                chain({m("B$", "ALL", "AAAAAA", 0, 1), m("B$", "ALL", "ALL", 0, 2)}), {}};
        s["text_no_line_end_at_all"] = {"1 ALPHA", "F1 ALPHA " + std::string(9000, 'Z'), some, {}};
    }

    // Numbers and call signs of the BBS table.
    const std::vector<std::pair<std::string, std::string>> bbsfiles = {
        {"number_32", "1 ALPHA\n32 BRAVO\n"},
        {"number_minus_1", "-1 N0CALL\n"},
        {"number_65536", "65536 N0CALL\n"},
        {"number_2_pow_32", "4294967296 N0CALL\n"},
        {"number_minus_0005", "-0005 N0CALL\n"},
        {"number_huge", "123456789012345678901234567890123456789 K1ABC\n"},
        {"number_huge_negative", "-000000000000000000000099999999999999999999 K1ABC\n"},
        {"number_signs_and_zeros", "+7 SEVEN\n007 ZSEVEN\n-0 ZERO\n+-5 NONE\nABC LETTER\n12AB MIXED\n"},
        {"number_range_bad_call", "40 N0/CALL\n"},
        {"number_range_fifth_line", "1 A\n2 B\n3 C\n4 D\n77 E\n5 F\n"},
        {"calls", "1 N0CALL-1\n2 ABCDEFGH\n3 N0C-ALL\n4 N0CALL/P\n5 -ABC\n6 N0/CALL\n"},
        {"calls_blank_slot", "1 N0CALL\n\n2 N1CALL\n1 N0CALL\n   \n7\n"},
        {"calls_duplicates", "1 ALPHA\n1 ALPHA\n2 ALPHA\n3 BRAVO\n"},
    };
    for (const auto &[name, bbs] : bbsfiles)
        s["bbs_" + name] = {bbs, fwd3, some, {}};
    {
        std::string forty = zt::bbstable(32) + "99 NEVER\n" + zt::bbstable(7);
        std::string fwd;
        std::vector<msg> v;
        for (int i = 0; i < 32; ++i) {
            fwd += "F1 BBS" + std::to_string(i) + "\nALL\nB" + std::to_string(i) + "\n";
            v.push_back(m("B$", "ALL", "ALL", 0x80000000u >> i, 100 + i));
            v.push_back(m("PN", "B" + std::to_string(i), "", 0, 32767));
        }
        s["bbs_full_table_and_more"] = {forty, fwd, chain(v), {}};
    }

    // Header, skipped and rule lines of the forwarding file.
    s["fwd_headers"] = {bbs3,
                        "F1 BBSA-2\nA\nP9 ABCDEFGH\nB\nF1 ABCDE-12\nC\nX0 -BBSA\nD\nF1\nE\nR2 BB.SX\nF\n"
                        "R2 BB/SX\nG\nf1 alpha\nH\nF10\nFA\nZ1\nP1\nF2 BRAVO\nP\x80\nF10 X\n",
                        chain({m("B$", "ALL", "F10.FA.Z1", 0, 5), m("B$", "ALL", "H", 0, 6)}), {}};
    s["fwd_skipped"] = {bbs3, "F1 ALPHA\n!A\n#B\n+C\n-D\n.E\n?F\n@G\nA#\n#A\n\n   \nALL\nALL\n",
                        chain({m("B$", "ALL", "A#", 0, 1), m("B$", "ALL", "ALL", 0, 2)}), {}};
    s["fwd_rules_first"] = {bbs3, "ALL\nTX\nF1 ALPHA\nUSA\n", some, {}};
    s["fwd_wildcards"] = {bbs3, "F1 ALPHA\n*\n*X\nT*\nW*X\nALL*\nTX*\n\nF2 BRAVO\n**\nT**\n",
                          chain({m("B$", "ALL", "*X", 0, 1), m("B$", "ALL", "T", 0, 2), m("B$", "ALL", "WAB", 0, 3),
                                 m("B$", "ALL", "*", 0, 4), m("B#", "ALL", "TX*", 0xFFFFFFFFu, 5),
                                 m("PF", "*", "", 0, 6), m("PY", "T*", "", 0, 7)}),
                          {}};

    // The message index and its chain.
    const std::vector<std::pair<std::string, std::string>> msgfiles = {
        {"empty", ""},
        {"one_byte", std::string(1, '\1')},
        {"two_bytes", std::string(2, '\0')},
        {"head_past_end", msgfile(9, {{0, linkto(1)}, {1, linkto(0)}})},
        {"head_negative", msgfile(-1, {{0, linkto(0)}})},
        {"head_0x8000", msgfile(-32768, {{0, linkto(0)}})},
        {"head_0", msgfile(0, {{0, linkto(3)}, {3, linkto(0)}})},
        {"head_475", msgfile(475, {{0, linkto(0)}, {475, linkto(474)}, {474, linkto(1)}, {1, linkto(0)}})},
        {"link_2001", msgfile(1, {{1, linkto(2001)}})},
        {"link_negative", msgfile(1, {{1, linkto(-1)}})},
        {"self_loop", msgfile(1, {{1, linkto(1)}})},
        {"cycle", msgfile(1, {{1, linkto(2)}, {2, linkto(3)}, {3, linkto(1)}})},
        {"cycle_behind_head", msgfile(9, {{9, linkto(2)}, {2, linkto(3)}, {3, linkto(2)}})},
        {"link_past_end", msgfile(1, {{1, linkto(5)}})},
        {"head_in_part", cut(msgfile(0, {{0, linkto(0)}}), 6 + 100)},
        {"link_in_part", cut(msgfile(1, {{1, linkto(2)}, {2, linkto(0)}}), 6 + 138 * 2 + 137)},
        {"header_only", std::string("\1\0\0\0\0\0", 6)},
    };
    for (const auto &[name, file] : msgfiles)
        s["msg_" + name] = {bbs3, fwd3, file, {}};

    // Record fields that fill their field, odd types and sizes.
    s["msg_fields"] = {
        bbs3, fwd3 + "F1 ALPHA\nABCDEF\nABCDEG\n",
        chain({m("PN", "ABCDEFG", "", 0, 1),                                      // addressee without NUL
               m("B$", "ALL", std::string(39, 'T'), 0, 2),                        // @BBS without NUL
               m("B$", "ALL", "ABCDEFGHIJ.USA", 0, 3),                            // a part of 10
               m("B$", "ALL", "A.B.C.D.E.F.G.TX", 0, 4),                          // eight parts
               m("PF", "NOONE", "A.B.C.D.E.F.TX", 0, 5),                          // seven parts
               m("B$", "ALL", " .TX", 0, 6), m("B$", "ALL", "TX..USA.", 0, 7),
               m("B$", "ALL", "...", 0, 8), m("B$", "ALL", "XX. USA", 0, 9),
               m("B$X", "ALL", "TX", 0, 10),                                      // type without NUL
               m("pN", "BRAVO", "", 0, 11), m("PX", "BRAVO", "TX", 0, 12),
               m("PN", "", "BRAVO", 0, 13), m("B$", "ALL", "tx", 0, 14),
               m("B$", "ALL", "TX", 0xFFFFFFFFu, -1), m("B#", "ALL", "TX", 0xFFFFFFFFu, -32768),
               m("B#", "ALL", "USA", 0, 32767), m("PY", "ALPHA", "", 0, -2)}),
        {}};
    // The longest chain links can make, up to record 2000, every record a
    // bulletin that many rules match: counts and totals far beyond 16 and 32
    // bits.
    {
        std::string fwd = "F1 ALPHA\n*\n";
        for (char c = 'A'; c <= 'Z'; ++c)
            fwd += std::string("*") + c + "\nA*" + c + "\nAL*" + c + "\n" + c + "*\n";
        std::map<int, msg> recs;
        for (int k = 1; k <= 2000; ++k) {
            msg b = m("B$", "ALL", "ALLUS", 0x80000000u, 32767);
            b.link = static_cast<std::int16_t>(k < 2000 ? k + 1 : 0);
            recs[k] = b;
        }
        recs[0] = linkto(0);
        s["msg_longest_chain_big_totals"] = {"0 ALPHA\n", fwd, msgfile(1, recs), {}};
    }

    // Allocation failures while the forwarding list is built.
    s["oom_first_rule"] = {bbs3, fwd3, some, 0u};
    s["oom_third_rule"] = {bbs3, fwd3, some, 2u};
    s["oom_never_reached"] = {bbs3, fwd3, some, 200u};

    // Written with the unused bit 4 of the flag byte set (main), which must
    // change nothing.
    s["flag_bit_4_ignored"] = s["worked_tally"];
    s["flag_bit_4_ignored_oom"] = {bbs3, fwd3, some, 3u};

    // Each read of the example station failing in turn: its files take two
    // reads each, the last of them finding the end; the seventh read never
    // comes.
    for (unsigned n = 1; n <= 7; ++n) {
        s["read_fails_" + std::to_string(n)] = s["example_station"];
        s["read_fails_" + std::to_string(n)].failing_read = n;
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zephral_make_corpus OUTDIR EXAMPLE_STATION_DIR\n");
        return 2;
    }
    fs::path out = argv[1];
    try {
        fs::create_directories(out);
        for (const auto &[name, st] : seeds(argv[2])) {
            std::string bytes = zfuzz::pack(st);
            if (name.starts_with("flag_bit_4_"))
                bytes[0] = static_cast<char>(bytes[0] | 16);
            zt::writefile(out / name, bytes);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zephral_make_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
