// What an operator is told about a damaged station: every failure's message
// on standard output and, on standard error, the one line that says what
// went wrong and where; and the one warning of a report from a VARN.MSG cut
// short. One table of stations, each with its whole output, standard error
// and status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "messages.h"
#include "station.h"

using namespace zt;
using namespace std::string_literals;

namespace {

// How one of the station's names is made other than a regular file.
// unlisted: a VARN.FWD in mixed case, in a directory that the user may
// enter but not list.
enum class odd { none, unreadable, directory, fifo, device, socket, dangling, loop, unlisted };

struct diagcase {
    const char *name;
    station files;
    std::string out;    // after the banner; empty: the report of ALPHA, 1 active message
    std::string err;
    int status;
    odd how = odd::none;
    const char *oddname = "";   // the name made odd, as the directory holds it
    // Standard error of the Windows program where it differs: its C runtime
    // under wine finds no FIFO, device, socket or symbolic link that leads
    // nowhere: "No such file or directory".
    std::optional<std::string> windows_err = std::nullopt;
    friend void PrintTo(const diagcase &c, std::ostream *os) { *os << c.name; }
};

void make(const std::string &path, odd how)
{
    switch (how) {
    case odd::none:
        break;
    case odd::unreadable:
        writefile(path, "F1 ALPHA\nALL\n");
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        break;
    case odd::unlisted:
        writefile(path, "F1 ALPHA\nALL\n");
        break;
    case odd::directory:
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
    case odd::fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case odd::device:
        ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
        break;
    case odd::socket:
        make_socket(path);
        break;
    case odd::dangling:
        ASSERT_EQ(symlink("old/varn.fwd", path.c_str()), 0);
        break;
    case odd::loop:     // a link to a link to it
        ASSERT_EQ(symlink(path.c_str(), (path + ".2").c_str()), 0);
        ASSERT_EQ(symlink((path + ".2").c_str(), path.c_str()), 0);
        break;
    }
}

const std::string bbs = "1 ALPHA\n", fwd = "F1 ALPHA\nALL\n";
const std::string good_msg = chain({msg{}});
const std::string enoent = "No such file or directory";
// Stands for the station's directory in the expected standard error.
const std::string station_dir = "<station's directory>";

// A station whose VARN.MSG is msgfile, the control files good.
station with_msg(const std::string &msgfile) { return {bbs, fwd, msgfile}; }

class Diagnostics : public ::testing::TestWithParam<diagcase> {};

} // namespace

TEST_P(Diagnostics, WholeOutputErrorAndStatus)
{
    const diagcase &c = GetParam();
    const bool other_user = c.how == odd::unreadable || c.how == odd::unlisted;
    if (other_user && under_test().windows)
        GTEST_SKIP() << "a file that may not be read needs another user, and wine another prefix for that user";
    if (other_user && !can_run_unprivileged())
        GTEST_SKIP() << "the tests run as root, who may read every file, and there is no user nobody to run as";
    tempdir d;
    d.put(c.files);
    ASSERT_NO_FATAL_FAILURE(make(d.path() + "/" + c.oddname, c.how));
    runopts how;
    // A directory of mode 311 may be entered, not listed, even by its owner.
    if (other_user) {
        how.unprivileged = true;
        ASSERT_EQ(chmod(d.path().c_str(), c.how == odd::unlisted ? 0311 : 0755), 0);
    }
    result r = run_in(d.path(), how);
    chmod(d.path().c_str(), 0700);
    std::string err = under_test().windows && c.windows_err ? *c.windows_err : c.err;
    if (auto at = err.find(station_dir); at != std::string::npos)
        err.replace(at, station_dir.size(), std::filesystem::canonical(d.path()).string());
    EXPECT_EQ(r.out, banner + (c.out.empty() ? report_body({bbslines("ALPHA")}, 1) : c.out));
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Station, Diagnostics,
    ::testing::Values(
        // A file that cannot be opened: the system's reason. The name is
        // looked for under every case of its letters.
        diagcase{"bbs_missing", {std::nullopt, fwd, good_msg}, msg_open_bbs, fill(why_reason, {file_bbs, enoent}), 1},
        diagcase{"fwd_missing", {bbs, std::nullopt, good_msg}, msg_open_fwd, fill(why_reason, {file_fwd, enoent}), 1},
        diagcase{"msg_missing", {bbs, fwd, std::nullopt}, msg_open_msg, fill(why_reason, {file_msg, enoent}), 1},
        diagcase{"fwd_unreadable", {bbs, std::nullopt, good_msg}, msg_open_fwd,
                 fill(why_reason, {file_fwd, "Permission denied"}), 1, odd::unreadable, "VARN.FWD"},
        // Only a name in mixed case needs the directory listed.
        diagcase{"fwd_mixed_case_unlisted", {bbs, std::nullopt, good_msg}, msg_open_fwd,
                 fill(why_unlisted, {file_fwd, station_dir, "Permission denied"}), 1, odd::unlisted, "Varn.Fwd"},

        // A name that is no regular file, which is not opened: what it is.
        diagcase{"bbs_directory", {std::nullopt, fwd, good_msg}, msg_open_bbs, fill(why_directory, {file_bbs}), 1,
                 odd::directory, "varnbbsb.dat"},
        diagcase{"fwd_fifo", {bbs, std::nullopt, good_msg}, msg_open_fwd, fill(why_fifo, {file_fwd}), 1, odd::fifo,
                 "Varn.Fwd", fill(why_reason, {file_fwd, enoent})},
        diagcase{"msg_device", {bbs, fwd, std::nullopt}, msg_open_msg, fill(why_device, {file_msg}), 1, odd::device,
                 "varn.msg", fill(why_reason, {file_msg, enoent})},
        diagcase{"bbs_socket", {std::nullopt, fwd, good_msg}, msg_open_bbs, fill(why_socket, {file_bbs}), 1,
                 odd::socket, "varnbbsb.dat", fill(why_reason, {file_bbs, enoent})},
        diagcase{"fwd_link_to_nothing", {bbs, std::nullopt, good_msg}, msg_open_fwd, fill(why_dangling, {file_fwd}), 1,
                 odd::dangling, "VARN.FWD", fill(why_reason, {file_fwd, enoent})},
        diagcase{"msg_link_loop", {bbs, fwd, std::nullopt}, msg_open_msg,
                 fill(why_reason, {file_msg, "Too many levels of symbolic links"}), 1, odd::loop, "varn.msg",
                 fill(why_reason, {file_msg, enoent})},

        // The line of VARNBBSB.DAT whose number is out of range, counted as
        // lines end: at a line feed only, a long line being one line.
        diagcase{"range_line",
                 {"1 ALPHA\r\n\n2 BR\rAVO " + std::string(20000, 'x') + "\n\0 3 C\n32 DELTA\n7 ECHO\n"s, fwd, good_msg},
                 fill(msg_range, {"32", "DELTA"}), fill(why_range, {"5"}), 1},

        // VARN.MSG: the record held in part or not at all, what named it,
        // and the file's size; the record of a loop and the link back to it.
        diagcase{"msg_empty", with_msg(""), msg_eof, fill(why_nohead, {"0"}), 1},
        diagcase{"msg_one_byte", with_msg(std::string(1, '\0')), msg_eof, fill(why_nohead, {"1"}), 1},
        diagcase{"head_negative", with_msg(msgfile(-1, {{0, linkto(0)}})), msg_chain, fill(why_neghead, {"-1"}), 1},
        diagcase{"head_0x8000", with_msg(msgfile(-32768, {})), msg_chain, fill(why_neghead, {"-32768"}), 1},
        diagcase{"head_record_in_part", with_msg(cut(msgfile(0, {{0, linkto(0)}}), 6 + 100)), msg_eof,
                 fill(why_headcut, {"0", "106"}), 1},
        diagcase{"link_past_end", with_msg(msgfile(1, {{1, linkto(5)}})), msg_eof,
                 fill(why_linkpast, {"5", "1", "282"}), 1},
        diagcase{"link_to_record_in_part",
                 with_msg(cut(msgfile(3, {{3, linkto(1)}, {1, linkto(2000)}, {2000, linkto(0)}}), 6 + 138 * 2000 + 137)),
                 msg_eof, fill(why_linkcut, {"2000", "1", "276143"}), 1},
        // A head beyond the records that a link can name is read alone.
        diagcase{"head_beyond_the_linked_records_in_part", with_msg(cut(msgfile(2500, {{2500, linkto(0)}}), 6 + 138 * 2500 + 50)),
                 msg_eof, fill(why_headcut, {"2500", "345056"}), 1},
        diagcase{"self_loop", with_msg(msgfile(1, {{1, linkto(1)}})), msg_chain, fill(why_loop, {"1", "1"}), 1},
        diagcase{"loop_behind_head", with_msg(msgfile(9, {{9, linkto(2)}, {2, linkto(3)}, {3, linkto(2)}})),
                 msg_chain, fill(why_loop, {"2", "3"}), 1},

        // A report from a VARN.MSG cut before its first record: the report
        // and status 0 stand, and the warning says why nothing was counted.
        // A file of the header alone, or of the head alone, is no cut file.
        diagcase{"cut_before_head_record", with_msg(msgfile(9, {{0, linkto(1)}, {1, linkto(0)}})), "",
                 fill(warn_headpast, {"9", "282"}), 0},
        diagcase{"cut_before_head_record_beyond_the_linked_records",
                 with_msg(msgfile(3000, {{2199, linkto(0)}})), "", fill(warn_headpast, {"3000", "303606"}), 0},
        diagcase{"head_record_one_byte", with_msg(cut(msgfile(0, {{0, linkto(0)}}), 7)), msg_eof,
                 fill(why_headcut, {"0", "7"}), 1},
        diagcase{"cut_after_header_and_one_byte", with_msg(cut(msgfile(1, {{0, linkto(0)}}), 7)), "",
                 fill(warn_headpast, {"1", "7"}), 0},
        diagcase{"header_alone", with_msg(std::string("\1\0\0\0\0\0", 6)), "", "", 0},
        diagcase{"head_alone", with_msg(std::string("\1\0", 2)), "", "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Where both go to one place, as on a terminal or with 2>&1, the line on
// standard error follows the message, and the warning follows the report.
TEST(Diagnostics, StandardErrorFollowsStandardOutput)
{
    runopts how;
    how.stderr_to_stdout = true;
    tempdir d;
    d.put({bbs, std::nullopt, good_msg});
    result r = run_in(d.path(), how);
    EXPECT_EQ(r.out, banner + msg_open_fwd + fill(why_reason, {file_fwd, enoent}));
    EXPECT_EQ(r.status, 1);

    tempdir cut;
    cut.put(with_msg(msgfile(9, {{0, linkto(1)}, {1, linkto(0)}})));
    r = run_in(cut.path(), how);
    EXPECT_EQ(r.out, report({bbslines("ALPHA")}, 1) + fill(warn_headpast, {"9", "282"}));
    EXPECT_EQ(r.status, 0);
}
