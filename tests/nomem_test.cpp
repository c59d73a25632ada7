// A run whose heap gives out after the forwarding file is loaded: the tally
// cannot have its index and tries every rule for every field instead, with
// the same report. A test program of its own, as it replaces operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "records.h"
#include "station.h"

namespace {
bool refuse_new;
}

void *operator new(std::size_t n)
{
    if (refuse_new)
        throw std::bad_alloc();
    if (void *p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

// The whole run in this process; the program itself takes its memory from
// malloc and static storage, only the tally's index from operator new.
std::string station_run(const zt::station &s, bool starve)
{
    zt::inproc run(s);
    refuse_new = starve;
    int status = zephral();
    refuse_new = false;
    EXPECT_EQ(status, 0);
    return run.out();
}

} // namespace

TEST(NoMemory, TallyWithoutItsIndexGivesTheSameReport)
{
    zt::msg b1, b2, p1, p2;
    b1.type = "B$";
    b1.atbbs = "ALLUS";
    b1.bits = 0x40000000;
    b1.size = 1500;
    b2.type = "B#";
    b2.atbbs = "TX.USA";
    b2.bits = 0x20000000;
    b2.size = 800;
    p1.type = "PN";
    p1.to = "USERX";
    p1.atbbs = "BRAVO.#NTX.TX.USA";
    p1.size = 300;
    p2.type = "PY";
    p2.to = "USERY";
    p2.atbbs = "DELTA.TX.USA";
    p2.size = 450;
    zt::station s{"1 ALPHA\n2 BRAVO\n",
                  "F1 ALPHA\nALL*\nALLUS\nTX\nF2 BRAVO\nALL*\nBRAVO\nUSA\nT*\nF3 DELTA\nTX\n",
                  zt::chain({b1, b2, p1, p2})};
    std::string fed = station_run(s, false);
    std::string starved = station_run(s, true);
    EXPECT_EQ(starved, fed);
    EXPECT_NE(fed.find("ALPHA           2"), std::string::npos);
}
