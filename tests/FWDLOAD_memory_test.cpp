// Memory running out while VARN.FWD is loaded: the message without line end,
// status 1, and the list as it was before the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "messages.h"
#include "FWDLOAD.h"
#include "fwdword.h"
#include "records.h"
#include "rules.h"
#include "station.h"

using namespace zt;

namespace {

const std::string oom = msg_oom;

// Each line of the file with the rule it adds, if any: rules out of order,
// duplicates, and lines that add nothing.
struct fwdline {
    std::string text;
    std::optional<rule> adds;
};

const std::vector<fwdline> lines = {
    {"F1 BBSM", {}},
    {"WX", rule{"BBSM", "WX"}},
    {"ALL", rule{"BBSM", "ALL"}},
    {"WX", rule{"BBSM", "WX"}},
    {"R2 BB.SX", {}},
    {"USA", {}},
    {"F2 BBSA", {}},
    {"EUROPEAN", rule{"BBSA", "EUROPE"}},
    {"*", rule{"BBSA", "*"}},
    {"# BBSZ", {}},
    {"F3 BBSZ", {}},
    {"TX", rule{"BBSZ", "TX"}},
    {"ALL", rule{"BBSZ", "ALL"}},
    {"F4 BBSM", {}},
    {"AAA", rule{"BBSM", "AAA"}},
    {"ZZZ", rule{"BBSM", "ZZZ"}},
    {"", rule{"BBSM", ""}},
    {"F5 BBSA", {}},
    {"*", rule{"BBSA", "*"}},
    {"LAST", rule{"BBSA", "LAST"}},
    {"# the end", {}},
};

std::string fwdfile()
{
    std::string f;
    for (const fwdline &l : lines)
        f += l.text + "\n";
    return f;
}

// A file, the rules it adds, and what each of its lines is: a header of a
// valid call sign ('h'), a rule ('r'), or neither.
struct fwdload {
    const char *name;
    std::string file;
    std::set<rule> adds;
    std::string kinds;
};

fwdload twenty_lines()
{
    fwdload l{"twenty_lines", fwdfile(), {}, ""};
    for (const fwdline &x : lines) {
        if (x.adds)
            l.adds.insert(*x.adds);
        bool header = x.text.size() > 3 && x.text[0] != '#' && x.text[2] == ' ' && x.text.find('.') == std::string::npos;
        l.kinds += x.adds ? 'r' : header ? 'h' : ' ';
    }
    return l;
}

// More rule lines than the loader's first buffer holds, a quarter of them
// repeated, so that the full buffer is rid of its duplicates and then grows.
fwdload compacted()
{
    fwdload l{"compacted", "F1 BBSM\n", {}, "h"};
    const std::size_t distinct = fwdfirstroom * 6 / 10;
    for (std::size_t i = 0; i < fwdfirstroom * 3 / 2; ++i) {
        std::string cat = "C" + std::to_string(i % distinct);
        l.file += cat + "\n";
        l.adds.insert({"BBSM", cat});
    }
    l.kinds.append(fwdfirstroom * 3 / 2, 'r');
    l.file += "F2 BBSA\nWX\n# the end\n";
    l.adds.insert({"BBSA", "WX"});
    l.kinds += "hr ";
    return l;
}

// Standard error after the out-of-memory message: the line of the header
// or rule being taken and the rule lines taken before it, or, when memory
// ran out after the file was read, its last line and all its rule lines
// (where the last line is a rule, either may be told at it).
void expect_told(const std::string &err, const fwdload &load)
{
    auto told = filled(why_oom, err);
    ASSERT_TRUE(told) << err;
    std::size_t line = std::stoul((*told)[0]), rules = std::stoul((*told)[1]);
    ASSERT_GE(line, 1u) << err;
    ASSERT_LE(line, load.kinds.size()) << err;
    auto before = static_cast<std::size_t>(std::count(load.kinds.begin(), load.kinds.begin() + line - 1, 'r'));
    bool last = line == load.kinds.size();
    EXPECT_TRUE(rules == before || (last && rules == before + (load.kinds[line - 1] == 'r' ? 1 : 0))) << err;
    EXPECT_TRUE(load.kinds[line - 1] != ' ' || last) << err;
}

} // namespace

// Allocation n of the load fails, for n = 1, 2, ... until a load needs
// fewer: the load adds the file's rules to those the list holds, or,
// failing, says so and leaves them as they were. The list holds two rules
// before the file, one of them in the file too, or none; a file without a
// rule still asks for memory, and a refusal of it is no success either.
TEST(OutOfMemory, EveryAllocationFailingInTurn)
{
    const fwdload no_rules{"no_rules", "F1 BBSM\n# none\n", {}, "h "};
    for (const rules &before : {rules{{"BBSM", "WX"}, {"BBSQ", "Q"}}, rules{}})
        for (const fwdload &load : {twenty_lines(), compacted(), no_rules}) {
            SCOPED_TRACE(std::string(load.name) + (before.empty() ? ", the list empty" : ""));
            std::set<rule> all(before.begin(), before.end());
            all.insert(load.adds.begin(), load.adds.end());
            int n = 1;
            for (;; ++n) {
                ASSERT_LT(n, 10000);
                // The counter outlives the run, so that what the end of the
                // run releases goes back through it.
                memcount mem;
                inproc p({std::nullopt, load.file, std::nullopt});
                for (const rule &r : before)
                    ASSERT_EQ(fwdins(r.first.c_str(), r.second.c_str()), 0);
                mem.fail_at = mem.allocs + n;
                int rc = varnfwd();
                rules got = fwdlist();
                if (mem.allocs < mem.fail_at) {
                    EXPECT_EQ(rc, 0);
                    EXPECT_EQ(p.out(), "");
                    EXPECT_EQ(p.err(), "");
                    EXPECT_EQ(got, rules(all.begin(), all.end()));
                    break;
                }
                ASSERT_EQ(rc, 1) << "allocation " << n;
                EXPECT_EQ(p.out(), oom) << "allocation " << n;
                expect_told(p.err(), load);
                EXPECT_EQ(got, before) << "allocation " << n;
                EXPECT_EQ(fwdfree(), 0);
                EXPECT_EQ(mem.releases, mem.granted) << "allocation " << n;
            }
            // The load asks for memory, and each allocation failed in turn.
            EXPECT_GT(n, 1);
        }
}

// More call signs than the loader's words can number: the rules taken so
// far are settled on the way, each into a node of its own, and memory that
// runs out anywhere still leaves the list as before the file. A sample of
// the load's many allocations fails: the first, those around the rules
// settled, and the last.
TEST(OutOfMemory, MoreCallSignsThanAWordCanNumber)
{
    fwdload load{"many_call_signs", "", {}, ""};
    for (std::size_t i = 0; i < maxcalls + 100; ++i) {
        std::string n = std::to_string(i);
        std::string call = "K" + std::string(5 - n.size(), '0') + n;
        load.file += "F1 " + call + "\nC1\n";
        load.adds.insert({call, "C1"});
        load.kinds += "hr";
    }
    load.file += "F1 K00000\nC2\n";
    load.adds.insert({"K00000", "C2"});
    load.kinds += "hr";
    const rules before = {{"BBSM", "WX"}};
    std::set<rule> all(before.begin(), before.end());
    all.insert(load.adds.begin(), load.adds.end());
    int total = 0;
    {
        memcount mem;
        inproc p({std::nullopt, load.file, std::nullopt});
        ASSERT_EQ(fwdins("BBSM", "WX"), 0);
        int start = mem.allocs;
        ASSERT_EQ(varnfwd(), 0);
        total = mem.allocs - start;
        ASSERT_EQ(fwdlist(), rules(all.begin(), all.end()));
    }
    ASSERT_GT(total, static_cast<int>(maxcalls));
    std::set<int> sample = {total / 3, total / 2, 2 * total / 3};
    for (int k = 1; k <= 12; ++k)
        sample.insert({k, total + 1 - k});
    for (int n : sample) {
        memcount mem;
        inproc p({std::nullopt, load.file, std::nullopt});
        ASSERT_EQ(fwdins("BBSM", "WX"), 0);
        mem.fail_at = mem.allocs + n;
        ASSERT_EQ(varnfwd(), 1) << "allocation " << n;
        EXPECT_EQ(p.out(), oom) << "allocation " << n;
        expect_told(p.err(), load);
        EXPECT_EQ(fwdlist(), before) << "allocation " << n;
        EXPECT_EQ(fwdfree(), 0);
        EXPECT_EQ(mem.releases, mem.granted) << "allocation " << n;
    }
}

TEST(OutOfMemory, SingleInsertKeepsTheList)
{
    // fwdins alone: the pair that finds no memory, whichever of the
    // insert's allocations fails, is not added, the list stands, and a pair
    // already there needs none.
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 100);
        memcount mem;
        inproc p;
        ASSERT_EQ(fwdins("BBSB", "WX"), 0);
        ASSERT_EQ(fwdins("BBSA", "ALL"), 0);
        mem.fail_at = mem.allocs + k;
        int rc = fwdins("BBSC", "EU");
        if (mem.allocs < mem.fail_at) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(fwdlist(), (rules{{"BBSA", "ALL"}, {"BBSB", "WX"}, {"BBSC", "EU"}}));
            EXPECT_GT(k, 1);
            fwdfree();
            break;
        }
        EXPECT_EQ(rc, 1) << "allocation " << k;
        EXPECT_EQ(p.out(), msg_oom);
        mem.fail_at = mem.allocs + 1;
        EXPECT_EQ(fwdins("BBSA", "ALL"), 0);
        EXPECT_EQ(p.out(), msg_oom);
        EXPECT_EQ(fwdlist(), (rules{{"BBSA", "ALL"}, {"BBSB", "WX"}}));
        fwdfree();
        EXPECT_EQ(mem.releases, mem.granted) << "allocation " << k;
    }
}

// A count of objects whose bytes do not fit a size_t is refused without an
// allocation, which would otherwise be asked for the bytes' wrapped value;
// the largest count that fits asks for exactly its bytes.
TEST(OutOfMemory, RoomBeyondTheAddressSpaceIsNotAskedFor)
{
    memcount mem;
    const std::size_t most = SIZE_MAX / sizeof(mfwd);
    EXPECT_EQ(fwdnew<mfwd>(most + 1), nullptr);
    EXPECT_EQ(fwdnew<mfwd>(SIZE_MAX), nullptr);
    EXPECT_EQ(mem.allocs, 0);
    mem.fail_at = 1;
    EXPECT_EQ(fwdnew<mfwd>(most), nullptr);
    EXPECT_EQ(mem.allocs, 1);
    EXPECT_EQ(mem.asked, most * sizeof(mfwd));
}

TEST(OutOfMemory, RunEndsWithTheMessage)
{
    station s{"1 BBSA\n2 BBSM\n", fwdfile(), chain({msg{}})};
    int total;
    {
        memcount mem;
        inproc p(s);
        ASSERT_EQ(zephral(), 0);
        total = mem.allocs;
    }
    for (int n = 1; n <= total; ++n) {
        memcount mem(n);
        inproc p(s);
        EXPECT_EQ(zephral(), 1) << "allocation " << n;
        EXPECT_EQ(p.out(), banner + oom) << "allocation " << n;
        expect_told(p.err(), twenty_lines());
    }
}

namespace {

bool big_shadow_memory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#endif
#endif
    return false;
}

bool under_valgrind()
{
    const char *preload = std::getenv("LD_PRELOAD");
    return std::getenv("RUNNING_ON_VALGRIND") != nullptr || std::getenv("ZEPHRAL_VALGRIND") != nullptr ||
           (preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos);
}

// A VARN.FWD of one header and count distinct rules, lines of 6
// characters.
std::string distinct_rules(long count)
{
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string fwd = "F1 ALPHA\n";
    fwd.reserve(fwd.size() + 7 * static_cast<std::size_t>(count));
    long v = 36L * 36 * 36 * 36 * 36 * 36 - 1;
    for (long i = 0; i < count; ++i, --v) {
        char line[7];
        long w = v;
        for (int d = 5; d >= 0; --d, w /= 36)
            line[d] = digits[w % 36];
        line[6] = '\n';
        fwd.append(line, sizeof line);
    }
    return fwd;
}

void skip_unless_limits_fit()
{
    if (big_shadow_memory())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
    if (under_valgrind())
        GTEST_SKIP() << "valgrind does not fit the limit";
    if (!under_test().native())
        GTEST_SKIP() << "needs the program of this build: qemu and wine do not fit the limit";
}

} // namespace

// The real heap running out: zephral under a 64 MiB address space limit,
// given four million distinct rules, whose keys alone, with the room to
// sort them, take 128 MiB.
TEST(OutOfMemory, RealHeapRunsOut)
{
    ASSERT_NO_FATAL_FAILURE(skip_unless_limits_fit());
    if (IsSkipped())
        return;
    constexpr long count = 4'000'000;
    tempdir dir;
    dir.put({"1 ALPHA\n", distinct_rules(count), chain({})});
    runopts how;
    how.as_limit = 64L << 20;
    result r = run_in(dir.path(), how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + oom);
    // Each line after the header is a rule: the line where memory ran out
    // follows the header and the rule lines taken before it.
    auto f = filled(why_oom, r.err);
    ASSERT_TRUE(f) << r.err;
    EXPECT_EQ(std::stol((*f)[0]), std::stol((*f)[1]) + 2) << r.err;
    EXPECT_LE(std::stol((*f)[1]), count) << r.err;
}

// Memory that runs out after the whole file was read, as its rules are
// sorted and laid out, is told at the file's last line, here a NUL alone
// without line end (the empty category), with all its rule lines. Limits
// rise from 8 MiB: the smaller ones fail while the rules are read, at a
// rule line whose rule is not counted, larger ones after the reading,
// until one gives the report.
TEST(OutOfMemory, RealHeapRunsOutAfterTheFileIsRead)
{
    ASSERT_NO_FATAL_FAILURE(skip_unless_limits_fit());
    if (IsSkipped())
        return;
    constexpr long count = 1'000'000, lines = count + 2;
    tempdir dir;
    dir.put({"1 ALPHA\n", distinct_rules(count) + std::string(1, '\0'), chain({})});
    bool reported = false, after = false;
    for (long mib = 8; mib <= 128 && !reported; mib += 4) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        runopts how;
        how.as_limit = mib << 20;
        result r = run_in(dir.path(), how);
        if (r.status == 0) {
            EXPECT_EQ(r.out, report({bbslines("ALPHA")}, 1));
            reported = true;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + oom);
        auto f = filled(why_oom, r.err);
        ASSERT_TRUE(f) << r.err;
        long line = std::stol((*f)[0]), rules = std::stol((*f)[1]);
        if (line == lines) {
            EXPECT_EQ(rules, count + 1) << r.err;
            after = true;
        } else {
            EXPECT_EQ(rules, line - 2) << r.err;
        }
    }
    EXPECT_TRUE(after) << "no limit made memory run out after the file was read";
    EXPECT_TRUE(reported);
}
