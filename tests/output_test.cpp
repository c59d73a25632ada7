// Standard output that does not take the text: a full device and a closed
// pipe are failures, never a successful run; a run that writes a report has
// nothing on standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "messages.h"
#include "output.h"
#include "station.h"

using namespace zt;

namespace {

const station small{"1 ALPHA\n", "F1 ALPHA\nALL\n", chain({msg{}})};

// 32 BBSes make a report longer than the stream's buffer, so a write fails
// during the run and not only at the final flush.
station large()
{
    std::string fwd;
    for (int i = 0; i < 32; ++i)
        fwd += "F1 BBS" + std::to_string(i) + "\nALL\n";
    return {bbstable(32), fwd, chain({msg{}})};
}

} // namespace

// The Windows program too, run under wine with this system's /dev/full as
// its standard output: its C runtime tells the failed writes only by the
// stream's error indicator.
TEST(Output, FullDeviceFailsWithTheReason)
{
    const station nomsg{"1 ALPHA\n", "F1 ALPHA\nALL\n", std::nullopt};
    for (const station &s : {small, large(), nomsg}) {
        tempdir d;
        d.put(s);
        result r = run_in(d.path(), {}, "/dev/full");
        EXPECT_EQ(r.status, 1);
        // A failure's own line on standard error comes first.
        EXPECT_EQ(r.err, (s.msg ? "" : fill(why_reason, {file_msg, "No such file or directory"})) +
                             fill(msg_write, {"No space left on device"}));
    }
}

TEST(Output, ClosedPipeIsNoSuccess)
{
    // Windows has no SIGPIPE, and its C runtime names the failed write to a
    // closed pipe EINVAL.
    const std::string reason = under_test().windows ? "Invalid argument" : "Broken pipe";
    for (const station &s : {small, large()}) {
        tempdir d;
        d.put(s);
        // As from a shell: SIGPIPE ends the run.
        result r = run_to_closed_pipe(d.path(), false);
        EXPECT_NE(r.status, 0);
        // With SIGPIPE ignored the failed write is reported.
        r = run_to_closed_pipe(d.path(), true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, fill(msg_write, {reason}));
    }
}

TEST(Output, FileSizeLimitIsAFailedWrite)
{
    // As after "ulimit -f 1": the report, redirected to a file, passes the
    // limit. The process is not killed by SIGXFSZ; the write fails.
    ZT_NEEDS_POSIX("a file-size limit");
    tempdir d;
    d.put(large());
    runopts how;
    how.stdout_path = d.path() + "/report.txt";
    how.fsize_limit = 1024;
    result r = run_in(d.path(), how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fill(msg_write, {"File too large"}));
}

// A stream whose error indicator is set while fflush says success, as the
// C runtime of Windows leaves standard output after writes to a full
// device: what was printed is lost, and the run is a failure.
TEST(Output, ErrorIndicatorAloneIsAFailedWrite)
{
    inproc p;
    std::FILE *readonly = std::fopen("/dev/null", "r");
    ASSERT_NE(readonly, nullptr);
    std::FILE *out = zout;
    zout = readonly;
    EXPECT_EQ(std::fputc('x', readonly), EOF);     // a write to a stream open for reading
    EXPECT_NE(std::ferror(readonly), 0);
    EXPECT_EQ(std::fflush(readonly), 0);
    int status = zend(0);
    zout = out;
    std::fclose(readonly);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(p.err(), fill(msg_write, {"Input/output error"}));
}

TEST(Output, WritingRunsLeaveStandardErrorEmpty)
{
    result r = run(small);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, banner.size()), banner);
    EXPECT_EQ(r.err, "");

    r = run(large());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    // A failure, whose message is on standard output, tells its cause there.
    r = run({"1 ALPHA\n", std::nullopt, std::nullopt});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + msg_open_fwd);
    EXPECT_EQ(r.err, fill(why_reason, {file_fwd, "No such file or directory"}));
}
