// The tally when there is no memory for its index of the rules: it falls
// back to trying every rule for every field, and must count exactly what
// the index counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "records.h"
#include "rules.h"
#include "station.h"

using namespace zt;

namespace {

bool refuse_new;    // while set, every operator new throws
long grant = -1;    // while not negative, operator new gives this many more
int refused;

} // namespace

// A sanitizer brings its own operator new, which this one must not replace.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZT_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZT_OWN_NEW 0
#endif
#endif
#ifndef ZT_OWN_NEW
#define ZT_OWN_NEW 1

void *operator new(std::size_t n)
{
    if (refuse_new || grant == 0) {
        ++refused;
        throw std::bad_alloc();
    }
    if (grant > 0)
        --grant;
    if (void *p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}

// Not inlined, so that the compiler does not take free for the wrong
// release of what operator new gave.
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

// Every counter and total of the table after fwdscan has tallied the
// messages one by one, with or without memory for anything new.
// With fromlist, the table is read once more after the rules, so that the
// index is made from the list instead of from the words of the load.
std::vector<std::int64_t> tallied(const station &s, const std::vector<msg> &msgs, bool nomem,
                                  bool fromlist = false)
{
    inproc p(s);
    EXPECT_EQ(varnbbsb(), 0);
    mfwd_head = nullptr;
    EXPECT_EQ(varnfwd(), 0);
    if (fromlist) {
        EXPECT_EQ(varnbbsb(), 0);
    }
    for (const msg &m : msgs) {
        unsigned char rec[recsize];
        std::memcpy(rec, record(m).data(), recsize);
        hdr = mdef_decode(rec);
        refuse_new = nomem;
        fwdscan();
        refuse_new = false;
    }
    std::vector<std::int64_t> v;
    for (const struct bbsb &b : bbsb)
        v.insert(v.end(), {b.bdollar, b.bdollar_bytes, b.bpound, b.bpound_bytes, b.py, b.py_bytes, b.pf,
                           b.pf_bytes, b.ubdollar, b.ubdollar_bytes, b.upn, b.upn_bytes});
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

TEST(TallyWithoutIndex, CountsAsTheIndexDoes)
{
    if (!ZT_OWN_NEW)
        GTEST_SKIP() << "operator new belongs to the sanitizer";
    auto [s, msgs] = mixedstation();

    // The index keeps the memory of an earlier build in the same process,
    // so the run without memory comes first: ctest gives every test a
    // process of its own.
    refused = 0;
    std::vector<std::int64_t> walked = tallied(s, msgs, true);
    if (refused == 0)
        GTEST_SKIP() << "an earlier test of this process left the index memory enough";
    EXPECT_GE(refused, static_cast<int>(msgs.size()));
    std::vector<std::int64_t> indexed = tallied(s, msgs, false);
    EXPECT_EQ(walked, indexed);
    // Something was counted, in more than one column.
    EXPECT_GT(std::count_if(indexed.begin(), indexed.end(), [](std::int64_t v) { return v != 0; }), 12);
}

TEST(TallyWithoutIndex, TriesAllSevenFields)
{
    if (!ZT_OWN_NEW)
        GTEST_SKIP() << "operator new belongs to the sanitizer";

    // Only the seventh field of the first message matches; the second
    // matches in none of its seven.
    station s{"1 ALPHA\n", "F1 ALPHA\nQ7\n", std::nullopt};
    std::vector<msg> msgs = {
        {.type = "B$", .to = "ALL", .atbbs = "Q1.Q2.Q3.Q4.Q5.Q6.Q7", .bits = 0, .size = 10},
        {.type = "B$", .to = "ALL", .atbbs = "R1.R2.R3.R4.R5.R6.R7", .bits = 0, .size = 20},
    };
    refused = 0;
    std::vector<std::int64_t> walked = tallied(s, msgs, true);
    if (refused == 0)
        GTEST_SKIP() << "an earlier test of this process left the index memory enough";
    EXPECT_EQ(walked, tallied(s, msgs, false));
    EXPECT_EQ(walked[8], 1);    // ALPHA's undelivered B$
    EXPECT_EQ(walked[9], 10);
}

TEST(TallyIndex, FromTheListCountsAsFromTheLoad)
{
    auto [s, msgs] = mixedstation();
    EXPECT_EQ(tallied(s, msgs, false, true), tallied(s, msgs, false));
}

// Loading VARN.FWD while operator new gives out after n allocations, for
// every n: the load's own words find no memory at one point or another, and
// the list comes out whole and sorted all the same, since its nodes come
// from the heap by other means.
TEST(LoadWithoutMemory, ListWholeWheneverItRunsOut)
{
    if (!ZT_OWN_NEW)
        GTEST_SKIP() << "operator new belongs to the sanitizer";
    const station s = mixedstation().first;
    rules want;
    {
        inproc p(s);
        ASSERT_EQ(varnfwd(), 0);
        want = fwdlist();
        fwdfree();
    }
    ASSERT_GT(want.size(), 40u);
    for (long n = 0;; ++n) {
        ASSERT_LT(n, 1000);
        inproc p(s);
        refused = 0;
        grant = n;
        int rc = varnfwd();
        grant = -1;
        EXPECT_EQ(rc, 0) << n;
        EXPECT_EQ(p.out(), "") << n;
        EXPECT_EQ(fwdlist(), want) << n;
        fwdfree();
        if (refused == 0)
            break;
    }
}
