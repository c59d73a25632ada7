// The program under test gives, byte for byte, the output and exit status
// of a reference on the example station, the benchmark's stations and the
// station of every fuzz input. For a zephral built for another system
// (ZEPHRAL_BIN) the reference is this build's zephral; for this build's
// zephral it is the same run in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "layout.h"
#include "station.h"

using namespace zt;

namespace {

station read_station(const std::filesystem::path &dir)
{
    return {readfile(dir / "varnbbsb.dat"), readfile(dir / "varn.fwd"), readfile(dir / "varn.msg")};
}

// True when the program under test and the reference agree on s.
bool same_as_reference(const std::string &name, const station &s)
{
    tempdir d;
    d.put(s);
    result got = run_in(d.path()), want;
    if (under_test().native()) {
        want = run_inproc(s);
    } else {
        runopts here;
        here.native = true;
        want = run_in(d.path(), here);
    }
    EXPECT_EQ(got.out, want.out) << name;
    EXPECT_EQ(got.err, want.err) << name;
    EXPECT_EQ(got.status, want.status) << name;
    return got.out == want.out && got.err == want.err && got.status == want.status;
}

} // namespace

TEST(SameAsReference, ExampleStation)
{
    same_as_reference("example", read_station(ZEPHRAL_SOURCE_DIR "/examples/station"));
}

// The stations of bench/run, from genstation.
TEST(SameAsReference, BenchStations)
{
    for (const char *args : {"--preset hub", "--rules 1000", "--rules 10000", "--rules 100000"}) {
        tempdir d;
        std::string cmd = std::string(ZEPHRAL_GENSTATION) + " " + args + " " + d.path();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        same_as_reference(args, read_station(d.path()));
    }
}

// Only the station files of an input count here; the failures that it asks
// for inside the process are the fuzz target's.
TEST(SameAsReference, FuzzCorpus)
{
    std::vector<std::filesystem::path> inputs;
    for (const auto &e : std::filesystem::directory_iterator(ZEPHRAL_SOURCE_DIR "/fuzz/corpus"))
        inputs.push_back(e.path());
    ASSERT_FALSE(inputs.empty());
    int bad = 0;
    for (const auto &p : inputs) {
        std::string in = readfile(p);
        zfuzz::station s = zfuzz::unpack(reinterpret_cast<const std::uint8_t *>(in.data()), in.size());
        if (!same_as_reference(p.filename().string(), {s.bbs, s.fwd, s.msg}) && ++bad == 5) {
            ADD_FAILURE() << "stopped after 5 differing inputs";
            break;
        }
    }
}
