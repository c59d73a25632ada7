// Differential check of the whole run: a plain restatement of what zephral
// does with a station's three files, compared with the program on stations
// generated from fixed seeds. The model below is written for clarity, not
// speed: whole files in strings, the rules in a sorted vector, every rule
// tried for every destination field.
//
// A failing case prints its suite, case number and seed, and its station;
// a case's station is made from its seed alone, the same every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "messages.h"
#include "draws.h"
#include "records.h"
#include "station.h"
#include "textrule.h"
#include "wildcards.h"

namespace {

// ---------------------------------------------------------------------------
// The model

const std::string open_bbs = msg_open_bbs;
const std::string open_fwd = msg_open_fwd;
const std::string open_msg = msg_open_msg;
const std::string eof_msg = msg_eof;
const std::string bad_chain = msg_chain;

struct outcome {
    std::string out;
    int status = 0;
    std::string err;
};

bool alnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A call sign as both control files take it: the first 6 characters, cut
// at the first "-".
std::string callpart(const std::string &word)
{
    std::string c = word.substr(0, 6);
    return c.substr(0, c.find('-'));
}

bool valid_call(const std::string &c) { return std::all_of(c.begin(), c.end(), alnum); }

struct slot {
    std::string call;
    std::uint32_t flags = 0;
    // The counts in the column order of the report, B$, B#, PF, PY,
    // undelivered B$, PN, then their byte totals in the same order.
    std::int64_t v[12] = {};
};
enum { c_bdollar, c_bpound, c_pf, c_py, c_ubdollar, c_upn };

// A forwarding rule: (bbscall, msgcat).
using rule = std::pair<std::string, std::string>;

// The wildcard rule: 0 for a match, 1 for none, decided at the first
// position where the strings differ, the shorter one's end included.
int compare_model(const std::string &a, const std::string &b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i <= n; ++i) {
        char ca = i < a.size() ? a[i] : '\0';
        char cb = i < b.size() ? b[i] : '\0';
        if (ca == cb)
            continue;
        if (ca == '\0' || cb == '\0')
            return 1;
        if (ca == '*' || cb == '*')
            return 0;
        return 1;
    }
    return 0;
}

// A text field of a record: the bytes before its NUL, or all of them.
std::string field(const std::string &rec, std::size_t off, std::size_t len)
{
    std::string f = rec.substr(off, len);
    return f.substr(0, f.find('\0'));
}

std::uint32_t le(const std::string &b, std::size_t off, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[off + static_cast<std::size_t>(i)]);
    return v;
}

// The destination fields of a record, in order; the search stops at the
// first empty one.
std::vector<std::string> destinations(const std::string &rec)
{
    std::vector<std::string> d;
    if (rec[2] == 'P')
        d.push_back(field(rec, 8, 7).substr(0, 6));
    std::string at = field(rec, 22, 39);
    std::vector<std::string> parts = zt::split(at, '.');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string p = parts[i].substr(0, 6);
        if (i == 0 && p[0] == ' ')
            p.clear();
        d.push_back(p);
    }
    if (d.size() > 7)
        d.resize(7);
    return d;
}

void tally(const std::string &rec, const std::vector<rule> &rules, std::vector<slot> &table)
{
    std::string type = rec.substr(2, 3);
    auto is = [&](const char *code) { return type[0] == code[0] && type[1] == code[1] && type[2] == '\0'; };
    auto size = static_cast<std::int16_t>(le(rec, 6, 2));
    std::uint32_t bits = le(rec, 108, 4);
    int hit = 0;
    for (const std::string &dest : destinations(rec)) {
        if (dest.empty() || hit != 0)
            return;
        for (const rule &r : rules) {
            if (compare_model(dest, r.second) != 0)
                continue;
            ++hit;
            auto s = std::find_if(table.begin(), table.end(), [&](const slot &x) { return x.call == r.first; });
            if (s == table.end())
                continue;
            int col = -1;
            bool personal = false;
            if (is("B#")) {
                col = (bits & s->flags) != 0 ? c_bpound : -1;
            } else if (is("B$")) {
                col = (bits & s->flags) != 0 ? c_bdollar : c_ubdollar;
            } else if (is("PY")) {
                col = c_py, personal = true;
            } else if (is("PF")) {
                col = c_pf, personal = true;
            } else if (is("PN")) {
                col = c_upn, personal = true;
            }
            if (col >= 0) {
                s->v[col] += 1;
                s->v[6 + col] += size;
            }
            if (personal)
                return;
        }
    }
}

std::string report_model(const std::vector<slot> &table, int active)
{
    std::vector<std::string> lines;
    for (const slot &s : table)
        lines.push_back(zt::bbslines(s.call, s.v));
    return zt::report(lines, active);
}

outcome model(const zt::station &st)
{
    auto fail = [](const std::string &msg, const std::string &err) { return outcome{zt::banner + msg, 1, err}; };
    auto num = [](auto n) { return std::to_string(n); };
    auto missing = [](const char *file) { return zt::fill(why_reason, {file, "No such file or directory"}); };

    // The BBS table: at most 32 lines, each fills the next slot.
    if (!st.bbs)
        return fail(open_bbs, missing(file_bbs));
    std::vector<slot> slots;
    for (const auto &[w1, w2] : zt::textwords(*st.bbs)) {
        if (slots.size() == 32)
            break;
        std::size_t i = 0;
        while (i < w1.size() && std::string(" \t\n\v\f\r").find(w1[i]) != std::string::npos)
            ++i;
        bool neg = false;
        if (i < w1.size() && (w1[i] == '+' || w1[i] == '-'))
            neg = w1[i++] == '-';
        std::string digits;
        while (i < w1.size() && digit(w1[i]))
            digits += w1[i++];
        digits.erase(0, digits.find_first_not_of('0'));   // all zeros: ""
        slot s;
        s.call = callpart(w2);
        if (!valid_call(s.call))
            s.call.clear();
        bool in_range = digits.empty() || (!neg && digits.size() <= 2 && std::stoi(digits) <= 31);
        if (!in_range)
            return fail(zt::fill(msg_range, {(neg ? "-" : "") + digits, s.call}),
                        zt::fill(why_range, {num(slots.size() + 1)}));
        s.flags = 0x80000000u >> (digits.empty() ? 0 : std::stoi(digits));
        slots.push_back(s);
    }
    // Readers see the table up to its first slot without a call sign.
    std::vector<slot> table;
    for (const slot &s : slots) {
        if (s.call.empty())
            break;
        table.push_back(s);
    }

    // The forwarding rules.
    if (!st.fwd)
        return fail(open_fwd, missing(file_fwd));
    std::vector<rule> rules;
    std::string bbs;
    bool valid = false;
    for (const auto &[w1, w2] : zt::textwords(*st.fwd)) {
        if (w1.size() == 2 && std::string("FRXP").find(w1[0]) != std::string::npos && digit(w1[1])) {
            bbs = callpart(w2);
            valid = valid_call(bbs);
        } else if (!w1.empty() && std::string("!#+-.?@").find(w1[0]) != std::string::npos) {
            // skipped
        } else if (valid) {
            rules.push_back({bbs, w1.substr(0, 6)});
        }
    }
    std::sort(rules.begin(), rules.end());
    rules.erase(std::unique(rules.begin(), rules.end()), rules.end());

    // The walk.
    if (!st.msg)
        return fail(open_msg, missing(file_msg));
    const std::string &f = *st.msg;
    const std::string size = num(f.size());
    if (f.size() < 2)
        return fail(eof_msg, zt::fill(why_nohead, {size}));
    auto head = static_cast<std::int16_t>(le(f, 0, 2));
    if (head < 0)
        return fail(bad_chain, zt::fill(why_neghead, {num(head)}));
    auto at = [](int k) { return 6 + 138 * static_cast<std::size_t>(k); };
    // A file of more than its 6 bytes of header is cut short before the
    // head record.
    if (at(head) >= f.size())
        return outcome{report_model(table, 1), 0, f.size() > 6 ? zt::fill(warn_headpast, {num(head), size}) : ""};
    if (at(head) + 138 > f.size())
        return fail(eof_msg, zt::fill(why_headcut, {num(head), size}));
    std::string rec = f.substr(at(head), 138);
    std::set<int> seen{head};
    int active = 1;
    for (int k = head;;) {
        auto link = static_cast<std::int16_t>(le(rec, 136, 2));
        if (link < 1 || link > 2000)
            break;
        tally(rec, rules, table);
        if (seen.count(link) != 0)
            return fail(bad_chain, zt::fill(why_loop, {num(link), num(k)}));
        if (at(link) + 138 > f.size())
            return fail(eof_msg, zt::fill(at(link) >= f.size() ? why_linkpast : why_linkcut, {num(link), num(k), size}));
        rec = f.substr(at(link), 138);
        seen.insert(link);
        k = link;
        ++active;
    }
    return outcome{report_model(table, active), 0, ""};
}

// ---------------------------------------------------------------------------
// A readable view of a station, for a case that fails

std::string esc(const std::string &s)
{
    std::string r = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            r += "\\n\"\n    \"";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c == '\t') {
            r += "\\t";
        } else if (c == '"' || c == '\\') {
            r += '\\';
            r += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X\"\"", c);
            r += b;
        } else {
            r += ch;
        }
    }
    return r + "\"";
}

std::string show(const zt::station &st)
{
    std::string r = "VARNBBSB.DAT: " + (st.bbs ? esc(*st.bbs) : "(missing)") + "\n";
    r += "VARN.FWD: " + (st.fwd ? esc(*st.fwd) : "(missing)") + "\n";
    if (!st.msg)
        return r + "VARN.MSG: (missing)\n";
    const std::string &f = *st.msg;
    r += "VARN.MSG: " + std::to_string(f.size()) + " bytes";
    if (f.size() < 2)
        return r + "\n";
    int k = static_cast<std::int16_t>(le(f, 0, 2));
    r += ", head " + std::to_string(k) + "\n";
    std::set<int> seen;
    while (k >= 0 && seen.insert(k).second) {
        std::size_t at = 6 + 138 * static_cast<std::size_t>(k);
        if (at + 138 > f.size()) {
            r += "  [" + std::to_string(k) + "] not in the file (in part: " +
                 std::to_string(f.size() > at ? f.size() - at : 0) + " bytes)\n";
            break;
        }
        std::string rec = f.substr(at, 138);
        char b[128];
        std::snprintf(b, sizeof b, " bits=0x%08X size=%d link=%d\n", le(rec, 108, 4),
                      static_cast<std::int16_t>(le(rec, 6, 2)), static_cast<std::int16_t>(le(rec, 136, 2)));
        auto text = [&](std::size_t off, std::size_t len) {
            std::string f = field(rec, off, len);
            return esc(f) + (f.size() == len ? "(no NUL)" : "");
        };
        r += "  [" + std::to_string(k) + "] type=" + text(2, 3) + " to=" + text(8, 7) + " atbbs=" + text(22, 39) + b;
        k = static_cast<std::int16_t>(le(rec, 136, 2));
        if (k < 1 || k > 2000)
            break;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Station generator

struct gen : zt::draws<std::mt19937> {
    bool wild;   // wildcard-heavy: most rules and fields hold "*"

    gen(unsigned seed, bool w) : draws(std::mt19937(seed)), wild(w) {}

    // A category or destination word from a small alphabet, so that
    // matches are frequent.
    std::string word()
    {
        static const std::vector<std::string> common = {
            "A", "B", "AB", "BA", "AA", "ALL", "ALLUS", "TX", "USA", "ALPHA", "W1AW",
            "*", "A*", "*B", "A*B", "B*", "**", "*A", "AB*", "ALL*", "T*", "US*"};
        static const std::vector<std::string> starry = {"*", "A*", "*B", "A*B", "**", "*A*", "*AB", "B**", "A", "B", "AB"};
        if (wild)
            return chance(80) ? pick(starry) : chars("AB*", 1, 4);
        return chance(75) ? pick(common) : chars("AB*T", 1, 4);
    }

    std::string call()
    {
        static const std::vector<std::string> calls = {"ALPHA", "BRAVO", "N0CALL", "W1AW", "K9X", "DELTA", "B1", "B2"};
        return chance(70) ? pick(calls) : "B" + std::to_string(range(0, 31));
    }

    std::string eol() { return chance(20) ? "\r\n" : "\n"; }

    std::string bbsfile()
    {
        int n = chance(5) ? range(33, 36) : range(0, 32);
        // Now and then one number out of range, which ends the run.
        int out_of_range = chance(8) ? range(0, n) : -1;
        // And a slot left blank, which ends the table for every reader.
        int blank = chance(15) ? range(0, n) : -1;
        std::string f;
        for (int i = 0; i < n; ++i) {
            std::string num = std::to_string(range(0, 31));
            if (chance(4))
                num = pick(std::vector<std::string>{"+7", "007", "7X", "-0", "X", "\t7", "\f-0",
                                                    // 40 characters: the word keeps 39, "...03"
                                                    std::string(38, '0') + "31"});
            if (i == out_of_range)
                num = pick(std::vector<std::string>{"32", "-1", "65536", "4294967296", "-0005",
                                                    "123456789012345678901234567890",
                                                    std::string(45, '9')});
            std::string c = call();
            int v = range(0, 99);
            if (v < 8)
                c += "-" + std::to_string(range(0, 15));
            else if (v < 12)
                c = pick(std::vector<std::string>{"alpha", "Bravo", "ABCDEFGH", "N0CALL/P"});
            std::string sep = " ";
            if (i == blank)
                (chance(20) ? sep : c) = pick(std::vector<std::string>{"\t", "BB.SX", "N0/P", "-X", ""});
            std::string line = std::string(chance(10) ? "  " : "") + num + sep + c;
            if (chance(10))
                line += " EXTRA WORDS";
            if (chance(3))
                line += " " + std::string(static_cast<std::size_t>(range(70, 200)), 'Z');
            f += line + (i + 1 < n || chance(80) ? eol() : "");
        }
        return f;
    }

    std::string ruleline()
    {
        int v = range(0, 99);
        std::string w = word();
        if (v < 5)
            for (char &c : w)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
        if (v >= 5 && v < 8)
            w = pick(std::vector<std::string>{"ALLUSAX", "EUROPEAN", "A*BCDEFG"});
        if (v >= 8 && v < 10)
            w = pick(std::vector<std::string>{"", "   ", "F", "F10", "FA", "A#", "\xE9" "A"});
        if (v >= 10 && v < 12)
            w = std::string(static_cast<std::size_t>(range(60, 120)), ' ') + w;   // one long line
        if (chance(8))
            w += " " + word();
        if (chance(2))
            w += " " + std::string(static_cast<std::size_t>(range(70, 300)), 'Q');
        return w;
    }

    std::string header()
    {
        std::string h = std::string(1, "FRXP"[range(0, 3)]) + std::to_string(range(0, 9));
        std::string c = call();
        int v = range(0, 99);
        if (v < 10)
            c += "-" + std::to_string(range(1, 12));
        else if (v < 14)
            c = pick(std::vector<std::string>{"BB.SX", "BB/SX", "-ALPHA", "", "ABCDEFGH"});
        else if (v < 18)
            for (char &ch : c)
                if (ch >= 'A' && ch <= 'Z')
                    ch = static_cast<char>(ch - 'A' + 'a');
        if (v >= 18 && v < 20)
            h[0] = static_cast<char>(h[0] - 'A' + 'a');
        std::string line = h + " " + c;
        if (chance(10))
            line += " EXTRA";
        return line;
    }

    std::string comment()
    {
        std::string c = std::string(1, "!#+-.?@"[range(0, 6)]) + (chance(50) ? " " : "") + word();
        if (chance(10))
            c += std::string(static_cast<std::size_t>(range(70, 200)), '#') + " ALL";
        return c;
    }

    std::string fwdfile()
    {
        std::string f;
        if (chance(20))
            f += ruleline() + eol();   // before any header: ignored
        int headers = range(0, wild ? 6 : 9);
        for (int h = 0; h < headers; ++h) {
            f += header() + eol();
            for (int r = range(0, wild ? 14 : 10); r > 0; --r) {
                if (chance(10))
                    f += comment() + eol();
                f += ruleline() + eol();
            }
        }
        int v = range(0, 99);
        if (v < 8 && !f.empty()) {
            f.pop_back();   // no line end after the last line
            if (!f.empty() && f.back() == '\r')
                f.pop_back();
        }
        else if (v < 11)
            f += "ALL\x1A" "F1 ALPHA\n*\n";   // Ctrl-Z ends the file mid-line
        else if (v < 13)
            f += std::string("A\0LL\n*B\n", 8) + (chance(50) ? "" : "F1 DELTA\nA\n");   // a NUL ends its line's text
        else if (v < 15)
            f.insert(0, "F1 ALPHA\nAB\r*\n");   // a lone CR vanishes: "AB*"
        return f;
    }

    std::string atbbs()
    {
        int v = range(0, 99);
        if (v < 4)
            return std::string(39, pick(std::vector<char>{'A', '*', '.'}));   // no NUL in the field
        if (v < 8)
            return "";
        std::string s;
        int parts = range(1, 9);
        if (chance(10))
            s += chance(50) ? "." : "..";
        for (int i = 0; i < parts; ++i) {
            std::string p = word();
            int w = range(0, 99);
            if (w < 6)
                p = " " + p;
            else if (w < 10)
                p = pick(std::vector<std::string>{"ALLUSAX", "TXTXTXTX", "*******", "a", "tx", "usa", "#NTX"});
            if (i > 0)
                s += chance(10) ? ".." : ".";
            s += p;
        }
        if (chance(10))
            s += ".";
        return s.substr(0, 39);
    }

    zt::msg message()
    {
        zt::msg m;
        int v = range(0, 99);
        m.type = v < 3 ? pick(std::vector<std::string>{"B$X", "P", "", "PYY"})
                       : pick(std::vector<std::string>{"B$", "B#", "PY", "PF", "PN", "PX", "XX", "p1"});
        v = range(0, 99);
        if (v < 6)
            m.to = "";
        else if (v < 10)
            m.to = pick(std::vector<std::string>{"ABCDEFG", "ALLUSAX", "*******", " TX", "all"});   // no NUL
        else
            m.to = word();
        m.atbbs = atbbs();
        v = range(0, 99);
        if (v < 30)
            m.bits = 0;
        else if (v < 45)
            m.bits = 0xFFFFFFFFu;
        else if (v < 75)
            m.bits = 0x80000000u >> range(0, 31);
        else
            m.bits = static_cast<std::uint32_t>(rng());
        m.size = static_cast<std::int16_t>(chance(15) ? static_cast<int>(rng() % 65536) - 32768 : range(0, 3000));
        return m;
    }

    std::string msgfile()
    {
        int v = range(0, 99);
        if (v < 2)
            return std::string(static_cast<std::size_t>(range(0, 2)), '\0');
        int n = range(1, 61);   // records on the chain, the closing one included
        int span = n + range(0, 20);
        std::vector<int> idx;
        for (int k = 1; k <= span; ++k)
            idx.push_back(k);
        // std::shuffle, unlike the draws, may order differently on another
        // standard library.
        std::shuffle(idx.begin(), idx.end(), rng);
        idx.resize(static_cast<std::size_t>(n));
        if (chance(10))
            idx[0] = 0;   // head 0: the record at byte 6
        if (chance(4))
            idx[static_cast<std::size_t>(range(0, n - 1))] = pick(std::vector<int>{475, 2000});
        // Positions may collide after the changes above; drop repeats.
        std::vector<int> chain;
        std::set<int> used;
        for (int k : idx)
            if (used.insert(k).second)
                chain.push_back(k);
        n = static_cast<int>(chain.size());

        std::map<int, zt::msg> recs;
        for (int i = 0; i < n; ++i) {
            zt::msg m = message();
            m.link = static_cast<std::int16_t>(i + 1 < n ? chain[static_cast<std::size_t>(i) + 1]
                                                         : pick(std::vector<int>{0, 0, -1, 2001, -32768, 30000}));
            recs[chain[static_cast<std::size_t>(i)]] = m;
        }
        int head = chain[0];
        int last = chain.back();
        int top = recs.rbegin()->first;

        v = range(0, 99);
        if (v < 2) {
            head = -range(1, 32768);
        } else if (v < 5) {
            // A cycle: back to a record read already, or to itself.
            int target = chain[static_cast<std::size_t>(range(0, n - 1))];
            if (target == 0)
                target = last;
            if (target != 0)
                recs[last].link = static_cast<std::int16_t>(target);
        } else if (v < 7 && top < 2000) {
            recs[last].link = static_cast<std::int16_t>(range(top + 1, 2000));   // past the end
        } else if (v < 8) {
            head = top + range(1, 30);   // head past the end: a normal report
        }
        std::string f = zt::msgfile(static_cast<std::int16_t>(head), recs);
        if (v >= 8 && v < 11) {
            // The file ends inside a record of the chain.
            int k = chain[static_cast<std::size_t>(range(0, n - 1))];
            f.resize(6 + 138 * static_cast<std::size_t>(k) + static_cast<std::size_t>(range(1, 137)));
        } else if (v >= 11 && v < 14) {
            f += std::string(static_cast<std::size_t>(range(1, 200)), '\x55');   // trailing garbage
        }
        return f;
    }

    zt::station station()
    {
        zt::station s{bbsfile(), fwdfile(), msgfile()};
        int v = range(0, 199);
        if (v == 0)
            s.bbs.reset();
        else if (v == 1)
            s.fwd.reset();
        else if (v == 2)
            s.msg.reset();
        return s;
    }
};

// A station with 32 BBSes, some thousands of rules and a chain of 2,001
// records, the longest a chain without a cycle can be.
zt::station hub(unsigned seed)
{
    gen g(seed, false);
    std::string bbs, fwd;
    std::vector<std::string> calls;
    for (int n = 0; n < 32; ++n) {
        calls.push_back("H" + std::to_string(n) + g.chars("ABCD", 1, 3));
        bbs += std::to_string(n) + " " + calls.back() + "\r\n";
    }
    for (const std::string &c : calls) {
        fwd += "F" + std::to_string(g.range(0, 9)) + " " + c + "\r\n";
        for (int r = g.range(60, 120); r > 0; --r)
            fwd += g.chars("ABCDE*", 1, 4) + "\r\n";
    }
    std::map<int, zt::msg> recs;
    for (int k = 0; k <= 2000; ++k) {
        zt::msg m;
        m.type = g.pick(std::vector<std::string>{"B$", "B#", "PY", "PF", "PN", "PX"});
        m.to = g.chars("ABCDE*", 1, 5);
        for (int p = g.range(1, 8); p > 0; --p)
            m.atbbs += g.chars("ABCDE", 1, 6) + ".";
        m.bits = static_cast<std::uint32_t>(g.rng());
        m.size = static_cast<std::int16_t>(g.range(-100, 30000));
        m.link = static_cast<std::int16_t>(k < 2000 ? k + 1 : 0);
        recs[k] = m;
    }
    return {bbs, fwd, zt::msgfile(0, recs)};
}

// A hub whose rules nearly all start with "*" and so match every field that
// does not: each bulletin counts for dozens of rules, for the first BBS for
// hundreds, and the counters and byte totals grow far past 16 and 32 bits.
zt::station wildhub(unsigned seed)
{
    gen g(seed, true);
    std::string bbs, fwd;
    for (int n = 0; n < 32; ++n) {
        std::string c = "W" + std::to_string(31 - n) + "X";
        bbs += std::to_string(n) + " " + c + "\n";
        fwd += "X" + std::to_string(n % 10) + " " + c + "\n";
        for (int r = n == 0 ? 600 : g.range(50, 70); r > 0; --r)
            fwd += "*" + g.chars("ABCDE*", 0, 5) + "\n";
    }
    std::map<int, zt::msg> recs;
    for (int k = 0; k <= 2000; ++k) {
        zt::msg m;
        m.type = g.chance(80) ? "B$" : g.pick(std::vector<std::string>{"B#", "PY", "PF", "PN"});
        m.to = g.chars("ABCDE", 1, 6);
        m.atbbs = g.chars("ABCDE", 1, 6) + "." + g.chars("ABCDE*", 1, 6);
        m.bits = g.chance(70) ? 0 : static_cast<std::uint32_t>(g.rng());
        m.size = static_cast<std::int16_t>(g.range(30000, 32767));
        m.link = static_cast<std::int16_t>(k < 2000 ? k + 1 : 0);
        recs[k] = m;
    }
    return {bbs, fwd, zt::msgfile(0, recs)};
}

// ---------------------------------------------------------------------------
// Comparison

// Runs one case; true when program and model agree.
bool agree(const std::string &name, const zt::station &s, bool end_to_end)
{
    outcome want = model(s);
    zt::result got = end_to_end ? zt::run(s) : zt::run_inproc(s);
    bool same = got.out == want.out && got.status == want.status && got.err == want.err;
    if (!same) {
        ADD_FAILURE() << name << (end_to_end ? " (built program)" : " (in process)")
                      << " differs from the model\n" << show(s);
        EXPECT_EQ(got.out, want.out) << name;
        EXPECT_EQ(got.status, want.status) << name;
        EXPECT_EQ(got.err, want.err) << name;
    }
    return same;
}

void suite(const char *name, unsigned base, int cases, bool wild)
{
    int bad = 0;
    for (int i = 0; i < cases && bad < 5; ++i) {
        gen g(base + static_cast<unsigned>(i), wild);
        zt::station s = g.station();
        // Every eighth case also through the built program.
        std::string id = std::string(name) + " case " + std::to_string(i) + " (seed " +
                         std::to_string(base + static_cast<unsigned>(i)) + ")";
        if (!agree(id, s, false) || (i % 8 == 0 && !agree(id, s, true)))
            ++bad;
    }
    if (bad >= 5)
        ADD_FAILURE() << name << ": stopped after 5 differing cases";
}

} // namespace

// The model on stations counted by hand, so that a fault of the model shows
// up as such and not as a difference.
TEST(Differential, ModelGivesHandCountedResults)
{
    zt::station s = zt::worked_tally();
    outcome o = model(s);
    EXPECT_EQ(o.out, zt::report({zt::bbslines("ALPHA", {2, 0, 0, 1, 0, 0, 3000, 0, 0, 450, 0, 0}),
                                 zt::bbslines("BRAVO", {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1500, 300})},
                                5));
    EXPECT_EQ(o.status, 0);

    // A forwarding file with every kind of line; its rules are (BBSA, *),
    // (BBSA, EUROPE), (BBSB, ALL), (BBSB, WX). A bulletin counts once for
    // every rule that matches its field, so each rule shows once.
    std::vector<zt::msg> probes;
    for (const char *f : {"EUROPE", "ALL", "WX", "USA"})
        probes.push_back(zt::msg{.type = "B$", .to = "ALL", .atbbs = f, .bits = 0, .size = 1});
    s = {"0 BBSA\n1 BBSB\n", zt::worked_fwd(), zt::chain(probes)};
    o = model(s);
    EXPECT_EQ(o.out, zt::report({zt::bbslines("BBSA", {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 5, 0}),
                                 zt::bbslines("BBSB", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0})},
                                5));

    // The wildcard rule on the cases that compare is checked on.
    for (const zt::wildcase &c : zt::wildcases) {
        EXPECT_EQ(compare_model(c.s1, c.s2), c.result) << c.s1 << " / " << c.s2;
        EXPECT_EQ(compare_model(c.s2, c.s1), c.result) << c.s2 << " / " << c.s1;
    }
}

TEST(Differential, RandomStations) { suite("random", 1000, 400, false); }

TEST(Differential, WildcardHeavyStations) { suite("wildcard", 50000, 120, true); }

TEST(Differential, HubStation)
{
    zt::station s = hub(7);
    outcome want = model(s);
    ASSERT_EQ(want.status, 0);
    EXPECT_NE(want.out.find("Active messages = 2001\n"), std::string::npos);
    agree("hub 7", s, false);
    agree("hub 7", s, true);

    s = wildhub(11);
    want = model(s);
    ASSERT_EQ(want.status, 0);
    // Counts past 16 bits and totals past 32 bits, so the case shows that
    // nothing wraps.
    long long most = 0;
    for (std::size_t p = 0; (p = want.out.find_first_of("0123456789", p)) != std::string::npos;) {
        std::size_t end = want.out.find_first_not_of("0123456789", p);
        if (end - p < 18)
            most = std::max(most, std::stoll(want.out.substr(p, end - p)));
        p = end;
    }
    EXPECT_GT(most, 4294967295LL);
    agree("wildcard hub 11", s, false);
    agree("wildcard hub 11", s, true);
}
