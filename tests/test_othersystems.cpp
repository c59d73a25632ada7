// A zephral built for another system (ZEPHRAL_BIN, run through
// ZEPHRAL_RUNNER) gives this build's zephral's output and exit status, byte
// for byte, on the example station, the benchmark's stations and the station
// of every fuzz input. With this build's zephral under test there is nothing
// to compare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "layout.h"
#include "station.h"

using namespace zt;

namespace {

// Runs both programs in dir; true when they agree.
bool same_as_this_build(const std::string &name, const std::string &dir)
{
    runopts here;
    here.native = true;
    result want = run_in(dir, here), got = run_in(dir);
    EXPECT_EQ(got.out, want.out) << name;
    EXPECT_EQ(got.err, want.err) << name;
    EXPECT_EQ(got.status, want.status) << name;
    return got.out == want.out && got.err == want.err && got.status == want.status;
}

#define SKIP_WITHOUT_OTHER_PROGRAM()                                                                \
    if (under_test().native())                                                                     \
    GTEST_SKIP() << "the program under test is this build's (ZEPHRAL_BIN names another)"

} // namespace

TEST(OtherSystem, ExampleStation)
{
    SKIP_WITHOUT_OTHER_PROGRAM();
    same_as_this_build("example", ZEPHRAL_SOURCE_DIR "/examples/station");
}

// The stations of bench/run, from genstation.
TEST(OtherSystem, BenchStations)
{
    SKIP_WITHOUT_OTHER_PROGRAM();
    for (const char *args : {"--preset hub", "--rules 1000", "--rules 10000", "--rules 100000"}) {
        tempdir d;
        std::string cmd = std::string(ZEPHRAL_GENSTATION) + " " + args + " " + d.path();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        same_as_this_build(args, d.path());
    }
}

// Only the station files of an input count here; the failures that it asks
// for inside the process are the fuzz target's.
TEST(OtherSystem, FuzzCorpus)
{
    SKIP_WITHOUT_OTHER_PROGRAM();
    std::vector<std::filesystem::path> inputs;
    for (const auto &e : std::filesystem::directory_iterator(ZEPHRAL_SOURCE_DIR "/fuzz/corpus"))
        inputs.push_back(e.path());
    ASSERT_FALSE(inputs.empty());
    int bad = 0;
    for (const auto &p : inputs) {
        std::string in = readfile(p);
        zfuzz::station s = zfuzz::unpack(reinterpret_cast<const std::uint8_t *>(in.data()), in.size());
        tempdir d;
        d.put({s.bbs, s.fwd, s.msg});
        if (!same_as_this_build(p.filename().string(), d.path()) && ++bad == 5) {
            ADD_FAILURE() << "stopped after 5 differing inputs";
            break;
        }
    }
}
