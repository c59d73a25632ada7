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
// records one by one. With inserted, the rules of the file are put into
// the list again one at a time, by fwdins, before the records.
std::vector<std::int64_t> tallied(const station &s, const std::vector<std::string> &recs, bool inserted)
{
    inproc p(s);
    EXPECT_EQ(varnbbsb(), 0);
    EXPECT_EQ(varnfwd(), 0);
    if (inserted) {
        rules r = fwdlist();
        EXPECT_EQ(fwdfree(), 0);
        std::shuffle(r.begin(), r.end(), std::mt19937(7));
        for (const rule &x : r)
            EXPECT_EQ(fwdins(x.first.c_str(), x.second.c_str()), 0);
    }
    for (const std::string &r : recs) {
        unsigned char rec[recsize];
        std::memcpy(rec, r.data(), recsize);
        hdr = mdef_decode(rec);
        fwdscan();
    }
    std::vector<std::int64_t> v;
    for (const struct bbsb &b : bbsb)
        v.insert(v.end(), {b.bdollar, b.bdollar_bytes, b.bpound, b.bpound_bytes, b.py, b.py_bytes, b.pf,
                           b.pf_bytes, b.ubdollar, b.ubdollar_bytes, b.upn, b.upn_bytes});
    EXPECT_EQ(fwdfree(), 0);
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

// The records of a VARN.MSG, in file order.
std::vector<std::string> records(const std::string &file)
{
    std::vector<std::string> r;
    for (std::size_t at = 6; at + recsize <= file.size(); at += recsize)
        r.push_back(file.substr(at, recsize));
    return r;
}

// The worked example's station with two more slots, CHARLY and ALPHA again
// (DELTA has rules but no slot), and random rules and messages after its
// own. Its VARN.MSG is taken record by record: record 0, all zeros, and the
// one that closes the chain count nothing.
std::pair<station, std::vector<std::string>> mixedstation()
{
    const station worked = worked_tally();
    const std::string bbs = *worked.bbs + "3 CHARLY\n4 ALPHA\n";
    std::string fwd = *worked.fwd;
    std::vector<std::string> recs = records(*worked.msg);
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
        recs.push_back(record(m));
    }
    return {station{bbs, fwd, std::nullopt}, recs};
}

} // namespace

TEST(TallyLookup, FromInsertsCountsAsFromTheLoad)
{
    auto [s, recs] = mixedstation();
    std::vector<std::int64_t> loaded = tallied(s, recs, false);
    EXPECT_EQ(tallied(s, recs, true), loaded);
    // Something was counted, in more than one column.
    EXPECT_GT(std::count_if(loaded.begin(), loaded.end(), [](std::int64_t v) { return v != 0; }), 12);
}

TEST(TallyLookup, TriesAllSevenFields)
{
    // Only the seventh field of the first message matches; the second
    // matches in none of its seven.
    station s{"1 ALPHA\n", "F1 ALPHA\nQ7\n", std::nullopt};
    std::vector<std::string> recs = {
        record({.type = "B$", .to = "ALL", .atbbs = "Q1.Q2.Q3.Q4.Q5.Q6.Q7", .bits = 0, .size = 10}),
        record({.type = "B$", .to = "ALL", .atbbs = "R1.R2.R3.R4.R5.R6.R7", .bits = 0, .size = 20}),
    };
    for (bool inserted : {false, true}) {
        std::vector<std::int64_t> v = tallied(s, recs, inserted);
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

std::string catof(fwdword w)
{
    field f;
    keyfield(wordcat(w), f);
    return f;
}

} // namespace

// The categories that hold a "*" stand apart from the others, and in each
// of the two the runs hold every word that compare matches, once; the
// counts of the two together are the matching rules.
TEST(TallyLookup, RunsHoldExactlyTheCategoriesThatCompareMatches)
{
    inproc p;
    const std::vector<std::string> words = abstar();
    for (const std::string &c : words)
        ASSERT_EQ(fwdins("BBSA", c.c_str()), 0);
    const fwdlookup &x = fwdlook;
    ASSERT_EQ(x.plain.n + x.starred.n, words.size());
    for (const std::string &f : words) {
        field fld = {};
        std::memcpy(fld, f.data(), f.size());
        std::size_t matching = 0;
        for (const fwdtable *t : {&x.plain, &x.starred}) {
            fwdrun r[fwdmaxruns];
            int n = lookruns(*t, fld, r);
            std::vector<int> in(t->n);
            for (int i = 0; i < n; ++i) {
                EXPECT_LT(r[i].lo, r[i].hi) << f;
                EXPECT_LE(r[i].hi, t->n) << f;
                for (std::size_t k = r[i].lo; k < r[i].hi && k < t->n; ++k)
                    ++in[k];
            }
            for (std::size_t k = 0; k < t->n; ++k) {
                std::string c = catof(t->words[k]);
                EXPECT_EQ(c.find('*') != std::string::npos, t == &x.starred) << '"' << c << '"';
                bool match = compare(fld, c.c_str()) == 0;
                EXPECT_EQ(in[k], match ? 1 : 0) << '"' << f << "\" against \"" << c << '"';
                matching += match ? 1 : 0;
            }
        }
        // BBSA is in no slot of the table.
        const std::size_t *per = lookmatch(x, fld);
        ASSERT_EQ(per != nullptr, matching > 0) << f;
        if (per != nullptr) {
            EXPECT_EQ(per[noslot], matching) << f;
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
    const fwdtable &x = fwdlook.plain;
    ASSERT_GT(x.n, 5 * fwdblock);
    for (std::size_t lo = 0; lo <= x.n; lo += 37)
        for (std::size_t hi = lo; hi <= x.n; hi += 53) {
            std::size_t got[nslots] = {}, want[nslots] = {};
            lookcount(x, {lo, hi}, got);
            for (std::size_t k = lo; k < hi; ++k)
                ++want[x.slot[wordcall(x.words[k])]];
            ASSERT_TRUE(std::equal(got, got + nslots, want)) << lo << " to " << hi;
        }
    fwdfree();
}
