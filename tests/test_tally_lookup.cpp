// The tally's lookup is made in two ways: from the sorted rules of a whole
// forwarding file, and from the list after a rule is added alone. Both must
// count the same, wildcards on either side included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "FWDLOOK.h"
#include "records.h"
#include "rules.h"
#include "station.h"

using namespace zt;

namespace {

// Every counter and total of the table after fwdscan has tallied the
// messages one by one. With inserted, the rules of the file are put into
// the list again one at a time, by fwdins, before the messages.
std::vector<std::int64_t> tallied(const station &s, const std::vector<msg> &msgs, bool inserted)
{
    inproc p(s);
    EXPECT_EQ(varnbbsb(), 0);
    mfwd_head = nullptr;
    EXPECT_EQ(varnfwd(), 0);
    if (inserted) {
        rules r = fwdlist();
        EXPECT_EQ(fwdfree(), 0);
        mfwd_head = nullptr;
        std::shuffle(r.begin(), r.end(), std::mt19937(7));
        for (const rule &x : r)
            EXPECT_EQ(fwdins(x.first.c_str(), x.second.c_str()), 0);
    }
    for (const msg &m : msgs) {
        unsigned char rec[recsize];
        std::memcpy(rec, record(m).data(), recsize);
        hdr = mdef_decode(rec);
        fwdscan();
    }
    std::vector<std::int64_t> v;
    for (const struct bbsb &b : bbsb)
        v.insert(v.end(), {b.bdollar, b.bdollar_bytes, b.bpound, b.bpound_bytes, b.py, b.py_bytes, b.pf,
                           b.pf_bytes, b.ubdollar, b.ubdollar_bytes, b.upn, b.upn_bytes});
    EXPECT_EQ(fwdfree(), 0);
    mfwd_head = nullptr;
    return v;
}

// Words over "A", "B" and "*", so that wildcards meet on both sides.
std::string word(std::mt19937 &rng, int maxlen)
{
    static const char letters[] = "AB*";
    std::string w(1 + rng() % static_cast<unsigned>(maxlen), ' ');
    for (char &c : w)
        c = letters[rng() % 3];
    return w;
}

// Two slots with one call sign, a BBS with rules but no slot, and the
// worked example's rules and messages among random ones.
std::pair<station, std::vector<msg>> mixedstation()
{
    const std::string bbs = "1 ALPHA\n2 BRAVO\n3 CHARLY\n4 ALPHA\n";
    std::string fwd = "F1 ALPHA\nALL*\nALLUS\nTX\nF2 BRAVO\nALL*\nBRAVO\nUSA\nF3 DELTA\nTX\n";
    std::vector<msg> msgs = {
        {.type = "B$", .to = "ALL", .atbbs = "ALLUS", .bits = 0x40000000, .size = 1500},
        {.type = "B#", .to = "ALL", .atbbs = "TX.USA", .bits = 0, .size = 800},
        {.type = "PN", .to = "USERX", .atbbs = "BRAVO.#NTX.TX.USA", .bits = 0, .size = 300},
        {.type = "PY", .to = "USERY", .atbbs = "DELTA.TX.USA", .bits = 0, .size = 450},
    };
    std::mt19937 rng(20261222);
    const char *calls[] = {"ALPHA", "BRAVO", "CHARLY", "DELTA"};
    for (int h = 0; h < 12; ++h) {
        fwd += "F1 " + std::string(calls[rng() % 4]) + "\n";
        for (int r = 0; r < 4; ++r)
            fwd += word(rng, 3) + "\n";
    }
    const char *types[] = {"B$", "B#", "PY", "PF", "PN", "PX", "XX"};
    for (int i = 0; i < 400; ++i) {
        msg m;
        m.type = types[rng() % 7];
        m.to = word(rng, 3);
        m.atbbs = word(rng, 3);
        for (unsigned parts = rng() % 4; parts > 0; --parts)
            m.atbbs += "." + word(rng, 3);
        m.bits = 0x80000000u >> (rng() % 5);
        m.size = static_cast<std::int16_t>(rng());
        msgs.push_back(m);
    }
    return {station{bbs, fwd, std::nullopt}, msgs};
}

} // namespace

TEST(TallyLookup, FromInsertsCountsAsFromTheLoad)
{
    auto [s, msgs] = mixedstation();
    std::vector<std::int64_t> loaded = tallied(s, msgs, false);
    EXPECT_EQ(tallied(s, msgs, true), loaded);
    // Something was counted, in more than one column.
    EXPECT_GT(std::count_if(loaded.begin(), loaded.end(), [](std::int64_t v) { return v != 0; }), 12);
}

TEST(TallyLookup, TriesAllSevenFields)
{
    // Only the seventh field of the first message matches; the second
    // matches in none of its seven.
    station s{"1 ALPHA\n", "F1 ALPHA\nQ7\n", std::nullopt};
    std::vector<msg> msgs = {
        {.type = "B$", .to = "ALL", .atbbs = "Q1.Q2.Q3.Q4.Q5.Q6.Q7", .bits = 0, .size = 10},
        {.type = "B$", .to = "ALL", .atbbs = "R1.R2.R3.R4.R5.R6.R7", .bits = 0, .size = 20},
    };
    for (bool inserted : {false, true}) {
        std::vector<std::int64_t> v = tallied(s, msgs, inserted);
        EXPECT_EQ(v[8], 1) << inserted;    // ALPHA's undelivered B$
        EXPECT_EQ(v[9], 10) << inserted;
    }
}

namespace {

// Every string of up to 4 characters over "A", "B" and "*", the empty one
// first.
std::vector<std::string> abstar()
{
    std::vector<std::string> all = {""};
    for (std::size_t i = 0; all[i].size() < 4; ++i)
        for (char c : {'A', 'B', '*'})
            all.push_back(all[i] + c);
    return all;
}

std::string catof(fwdentry e)
{
    char f[7];
    keyfield(entrycat(e), f);
    return f;
}

} // namespace

TEST(TallyLookup, RunsHoldExactlyTheCategoriesThatCompareMatches)
{
    inproc p;
    const std::vector<std::string> words = abstar();
    for (const std::string &c : words)
        ASSERT_EQ(fwdins("BBSA", c.c_str()), 0);
    const fwdlookup &x = fwdlook;
    ASSERT_EQ(x.n, words.size());
    for (const std::string &f : words) {
        char field[7] = {};
        std::memcpy(field, f.data(), f.size());
        fwdrun r[fwdmaxruns];
        int n = lookruns(x, field, r);
        std::vector<int> in(x.n);
        for (int i = 0; i < n; ++i) {
            EXPECT_LT(r[i].lo, r[i].hi) << f;
            EXPECT_LE(r[i].hi, x.n) << f;
            for (std::size_t k = r[i].lo; k < r[i].hi && k < x.n; ++k)
                ++in[k];
        }
        for (std::size_t k = 0; k < x.n; ++k) {
            std::string c = catof(x.entries[k]);
            EXPECT_EQ(in[k], compare(field, c.c_str()) == 0 ? 1 : 0) << '"' << f << "\" against \"" << c << '"';
        }
    }
    fwdfree();
}

TEST(TallyLookup, CountsOfEveryRunAsCountedOneByOne)
{
    // Three BBSes, a call sign missing from the table, and enough rules for
    // many blocks of counts.
    std::string fwd;
    const char *calls[] = {"ALPHA", "BRAVO", "CHARLY", "DELTA"};
    for (int h = 0; h < 4; ++h) {
        fwd += "F1 " + std::string(calls[h]) + "\n";
        for (int i = h; i < 700; i += 1 + h)
            fwd += "C" + std::to_string(i) + "\n";
    }
    inproc p({"1 ALPHA\n2 BRAVO\n3 CHARLY\n", fwd, std::nullopt});
    ASSERT_EQ(varnbbsb(), 0);
    ASSERT_EQ(varnfwd(), 0);
    const fwdlookup &x = fwdlook;
    ASSERT_GT(x.n, 5 * fwdblock);
    for (std::size_t lo = 0; lo <= x.n; lo += 37)
        for (std::size_t hi = lo; hi <= x.n; hi += 53) {
            std::size_t got[nslots] = {}, want[nslots] = {};
            lookcount(x, {lo, hi}, got);
            for (std::size_t k = lo; k < hi; ++k)
                ++want[entryslot(x.entries[k])];
            ASSERT_TRUE(std::equal(got, got + nslots, want)) << lo << " to " << hi;
        }
    fwdfree();
}
