// The station's three files as an operator has them: names in any case, as
// a station copied from DOS has them; names that are no regular file; and
// files that cannot be read to their end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "messages.h"
#include "platform.h"
#include "records.h"
#include "station.h"

using namespace zt;

namespace {

const std::string example_dir = ZEPHRAL_SOURCE_DIR "/examples/station";

// The example station's files, and others that give another report, so that
// the report tells which file was read.
const std::map<std::string, std::string> &contents()
{
    static const std::map<std::string, std::string> c = {
        {"bbs", readfile(example_dir + "/varnbbsb.dat")},
        {"fwd", readfile(example_dir + "/varn.fwd")},
        {"msg", readfile(example_dir + "/varn.msg")},
        {"other bbs", "7 OTHER\n"},
        {"other fwd", ""},
        {"other msg", std::string(2, '\0')},
    };
    return c;
}

const std::string &example_report()
{
    static const std::string r = run_in(example_dir).out;
    return r;
}

struct namecase {
    const char *name;
    // Directory entries in the order they are made: a name and what it
    // holds; "-> X" makes a symbolic link to the file elsewhere/X.
    std::vector<std::pair<std::string, std::string>> entries;
    // A directory that the user who runs zephral may enter but not list.
    bool unlisted = false;
    friend void PrintTo(const namecase &c, std::ostream *os) { *os << c.name; }
};

class NameCase : public ::testing::TestWithParam<namecase> {};

} // namespace

TEST_P(NameCase, TheExampleStationIsRead)
{
    // More entries than the three files are names that differ only in case.
    if (under_test().windows && GetParam().entries.size() > 3)
        GTEST_SKIP() << "a Windows file system holds no two names that differ only in case";
    if (GetParam().unlisted && under_test().windows)
        GTEST_SKIP() << "a directory that may not be listed needs another user, and wine another prefix for that user";
    if (GetParam().unlisted && !can_run_unprivileged())
        GTEST_SKIP() << "the tests run as root, who may list every directory, and there is no user nobody to run as";
    tempdir d;
    ASSERT_EQ(mkdir((d.path() + "/elsewhere").c_str(), 0755), 0);
    for (const auto &[name, what] : GetParam().entries) {
        if (what.rfind("-> ", 0) == 0) {
            std::string target = what.substr(3);
            d.write("elsewhere/" + target, contents().at(target));
            ASSERT_EQ(symlink(("elsewhere/" + target).c_str(), (d.path() + "/" + name).c_str()), 0);
        } else {
            d.write(name, contents().at(what));
        }
    }
    runopts how;
    // Entered, not listed, by a user who is not the owner; and not even by
    // the owner, for a mode of 311.
    if (GetParam().unlisted) {
        how.unprivileged = true;
        ASSERT_EQ(chmod(d.path().c_str(), 0311), 0);
    }
    result r = run_in(d.path(), how);
    chmod(d.path().c_str(), 0700);
    EXPECT_EQ(r.out, example_report());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Station, NameCase,
    ::testing::Values(
        namecase{"upper_case", {{"VARNBBSB.DAT", "bbs"}, {"VARN.FWD", "fwd"}, {"VARN.MSG", "msg"}}},
        // Lower case and capitals are found by name, without a listing.
        namecase{"upper_and_lower_case_in_a_directory_not_listed",
                 {{"VARNBBSB.DAT", "bbs"}, {"varn.fwd", "fwd"}, {"VARN.MSG", "msg"}}, true},
        namecase{"mixed_case", {{"VarnBbsb.Dat", "bbs"}, {"Varn.Fwd", "fwd"}, {"vArN.mSg", "msg"}}},
        // The lower-case name wins, made before its variant or after it.
        namecase{"lower_case_beside_upper_case",
                 {{"varnbbsb.dat", "bbs"}, {"VARNBBSB.DAT", "other bbs"}, {"VARN.FWD", "other fwd"},
                  {"varn.fwd", "fwd"}, {"Varn.Msg", "other msg"}, {"varn.msg", "msg"}}},
        // Without it, the first variant in byte order: capitals sort first.
        namecase{"first_variant_in_byte_order",
                 {{"Varnbbsb.dat", "other bbs"}, {"VARNBBSB.DAT", "bbs"}, {"VARNBBSB.DAt", "other bbs"},
                  {"VARN.FWd", "other fwd"}, {"VARN.FWD", "fwd"}, {"Varn.Fwd", "other fwd"},
                  {"vARN.MSG", "other msg"}, {"VARN.MSG", "msg"}}},
        namecase{"symbolic_links", {{"varnbbsb.dat", "-> bbs"}, {"VARN.FWD", "-> fwd"}, {"varn.msg", "-> msg"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Started with standard input closed, as some schedulers and service
// managers start a program, the run opens the first station file as
// descriptor 0, and reads it like any other.
TEST(StandardInputClosed, TheStationIsRead)
{
    runopts how;
    how.closed_stdin = true;
    result r = run_in(example_dir, how);
    EXPECT_EQ(r.out, example_report());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

namespace {

enum class kind { directory, fifo, device, socket };

struct oddcase {
    const char *name;
    std::string file;   // the lower-case name
    kind what;
    std::string message;
    friend void PrintTo(const oddcase &c, std::ostream *os) { *os << c.name; }
};

// Makes path something that is not a regular file.
void make(const std::string &path, kind what)
{
    switch (what) {
    case kind::directory:
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
    case kind::fifo:    // no writer ever comes
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case kind::device:  // an endless file of NULs
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    case kind::socket:
        make_socket(path);
        break;
    }
}

class NotARegularFile : public ::testing::TestWithParam<oddcase> {};

const std::string bbs_msg = msg_open_bbs;
const std::string fwd_msg = msg_open_fwd;
const std::string msg_msg = msg_open_msg;

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

// A directory holding the example station's files but file.
void example_without(const tempdir &d, const std::string &file)
{
    for (const char *name : {"varnbbsb.dat", "varn.fwd", "varn.msg"})
        if (name != file)
            d.write(name, readfile(example_dir + "/" + name));
}

} // namespace

// The file is not read, and not even opened: the run ends at once with that
// file's message.
TEST_P(NotARegularFile, IsNotOpened)
{
    const oddcase &c = GetParam();
    tempdir d;
    example_without(d, c.file);
    make(d.path() + "/" + c.file, c.what);
    result r = run_in(d.path());
    EXPECT_EQ(r.out, banner + c.message);
    EXPECT_EQ(r.status, 1);

    // strace's log of every open of the run names the other files only.
    if (!have_strace() || !under_test().native())
        return;
    tempdir logdir;
    const std::string log = logdir.path() + "/opens";
    runopts how;
    how.prefix = {"strace", "-f", "-qq", "-o", log, "-e", "trace=open,openat,openat2"};
    r = run_in(d.path(), how);
    EXPECT_EQ(r.out, banner + c.message);
    EXPECT_EQ(r.status, 1);
    const std::string opens = readfile(log);
    EXPECT_EQ(opens.find('"' + c.file + '"'), std::string::npos) << "the run opened " << c.file << ":\n" << opens;
}

INSTANTIATE_TEST_SUITE_P(
    Station, NotARegularFile,
    ::testing::Values(
        oddcase{"bbs_directory", "varnbbsb.dat", kind::directory, bbs_msg},
        oddcase{"bbs_fifo", "varnbbsb.dat", kind::fifo, bbs_msg},
        oddcase{"bbs_dev_zero", "varnbbsb.dat", kind::device, bbs_msg},
        oddcase{"bbs_socket", "varnbbsb.dat", kind::socket, bbs_msg},
        oddcase{"fwd_directory", "varn.fwd", kind::directory, fwd_msg},
        oddcase{"fwd_fifo", "varn.fwd", kind::fifo, fwd_msg},
        oddcase{"fwd_dev_zero", "varn.fwd", kind::device, fwd_msg},
        oddcase{"fwd_socket", "varn.fwd", kind::socket, fwd_msg},
        oddcase{"msg_directory", "varn.msg", kind::directory, msg_msg},
        oddcase{"msg_fifo", "varn.msg", kind::fifo, msg_msg},
        oddcase{"msg_dev_zero", "varn.msg", kind::device, msg_msg},
        oddcase{"msg_socket", "varn.msg", kind::socket, msg_msg}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NotARegularFileFoundByCase, IsNotOpenedEither)
{
    tempdir d;
    d.write("varnbbsb.dat", contents().at("bbs"));
    d.write("varn.msg", contents().at("msg"));
    make(d.path() + "/VARN.FWD", kind::fifo);
    result r = run_in(d.path());
    EXPECT_EQ(r.out, banner + fwd_msg);
    EXPECT_EQ(r.status, 1);
}

namespace {

// A process that waits in open(2) to write to the FIFO at path, as a
// program that feeds a station might. It says on a pipe when its open
// returns, and is killed when this goes.
class waiting_writer {
public:
    explicit waiting_writer(const std::string &path)
    {
        int said[2];
        if (pipe2(said, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(said[0]);
            char c = open(path.c_str(), O_WRONLY) >= 0 ? 'w' : 'e';
            if (write(said[1], &c, 1) == 1)
                pause();
            _exit(0);
        }
        close(said[1]);
        said_ = said[0];
    }
    ~waiting_writer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (said_ >= 0)
            close(said_);
    }
    waiting_writer(const waiting_writer &) = delete;
    waiting_writer &operator=(const waiting_writer &) = delete;

    // Whether it has come to wait in open, within ten seconds: it then
    // sleeps, since nothing else of it can.
    bool waiting() const
    {
        for (int i = 0; pid_ > 0 && i < 1000; ++i) {
            std::string stat = readfile("/proc/" + std::to_string(pid_) + "/stat");
            std::size_t end = stat.rfind(')');
            if (end != std::string::npos && stat.compare(end, 3, ") S") == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Whether its open has returned, waiting up to ms milliseconds for it.
    bool released(int ms) const
    {
        pollfd p{said_, POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }

private:
    pid_t pid_ = -1;
    int said_ = -1;
};

} // namespace

// A writer that waits on a FIFO of the station's name is still waiting after
// the run: had the run opened the FIFO, the writer would have been let go
// only to die of a broken pipe.
TEST(FifoWithAWaitingWriter, TheWriterKeepsWaiting)
{
    for (const auto &[file, message] :
         {std::pair{"varnbbsb.dat", bbs_msg}, std::pair{"varn.fwd", fwd_msg}, std::pair{"varn.msg", msg_msg}}) {
        SCOPED_TRACE(file);
        tempdir d;
        example_without(d, file);
        const std::string fifo = d.path() + "/" + file;
        make(fifo, kind::fifo);
        waiting_writer w(fifo);
        ASSERT_TRUE(w.waiting());
        result r = run_in(d.path());
        EXPECT_EQ(r.out, banner + message);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(w.released(100)) << "the run opened the FIFO";
        // A reader lets it go: it was waiting on this FIFO.
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(w.released(10000));
        close(fd);
    }
}

namespace {

const std::string eof_msg = msg_eof;

// Control files several reads long: a BBS line long enough to span reads
// (a line is one line however long), and some thousands of rules.
station bigstation()
{
    std::string bbs = "1 ALPHA" + std::string(40000, ' ') + "TAIL\n2 BRAVO\n";
    std::string fwd = "F1 ALPHA\n";
    for (int i = 0; i < 8000; ++i)
        fwd += "C" + std::to_string(i) + "\n";
    fwd += "F2 BRAVO\nALL\n";
    msg m;
    m.atbbs = "ALL";
    m.size = 100;
    return {bbs, fwd, chain({m, m})};
}

// The same with the head of VARN.MSG beyond the records that a link can
// name: it is read on its own, after the rest.
station farhead()
{
    station s = bigstation();
    msg m;
    m.atbbs = "ALL";
    m.link = 1;
    s.msg = msgfile(2500, {{2500, m}, {1, linkto(0)}});
    return s;
}

} // namespace

// Every read of the run failing in turn, through the seam of the file
// layer: a control file that cannot be read to its end is a failure, never
// a shorter table or list, and VARN.MSG keeps its own message.
TEST(ReadError, EveryReadFailingInTurn)
{
    const station s = bigstation();
    unsigned long bbsreads, fwdreads, total;
    std::string full;
    {
        inproc p(s);
        ASSERT_EQ(varnbbsb(), 0);
        bbsreads = readcount;
        ASSERT_EQ(varnfwd(), 0);
        fwdreads = readcount - bbsreads;
    }
    {
        inproc p(s);
        ASSERT_EQ(zephral(), 0);
        total = readcount;
        full = p.out();
    }
    // The first and later reads of each control file are tried.
    ASSERT_GE(bbsreads, 3u);
    ASSERT_GE(fwdreads, 3u);
    ASSERT_GT(total, bbsreads + fwdreads);
    // Standard error tells the file and the byte where the failed read
    // began: 0 for a file's first read, further on for each later one, and
    // the file's size for its last, which would have found the end.
    const unsigned long lastread[] = {bbsreads, bbsreads + fwdreads, total};
    const char *const file[] = {file_bbs, file_fwd, file_msg};
    const std::size_t size[] = {s.bbs->size(), s.fwd->size(), s.msg->size()};
    long long before = -1;
    for (unsigned long n = 1; n <= total + 1; ++n) {
        inproc p(s);
        readfail = n;
        int status = zephral();
        std::string want = n <= bbsreads              ? banner + bbs_msg
                           : n <= bbsreads + fwdreads ? banner + fwd_msg
                           : n <= total               ? banner + eof_msg
                                                      : full;
        EXPECT_EQ(p.out(), want) << "read " << n;
        EXPECT_EQ(status, n <= total ? 1 : 0) << "read " << n;
        if (n > total) {
            EXPECT_EQ(p.err(), "");
            break;
        }
        int f = n <= lastread[0] ? 0 : n <= lastread[1] ? 1 : 2;
        auto told = filled(why_read, p.err());
        ASSERT_TRUE(told) << "read " << n << ": " << p.err();
        EXPECT_EQ((*told)[0], file[f]) << "read " << n;
        EXPECT_EQ((*told)[1], "Input/output error") << "read " << n;
        long long at = std::stoll((*told)[2]);
        if (n == (f == 0 ? 1 : lastread[f - 1] + 1)) {
            EXPECT_EQ(at, 0) << "read " << n;
        } else {
            EXPECT_GT(at, before) << "read " << n;
        }
        if (n == lastread[f]) {
            EXPECT_EQ(at, static_cast<long long>(size[f])) << "read " << n;
        }
        before = at;
    }
}

// The same failures as the kernel reports them: strace makes the n-th
// read(2) of one file fail with EIO, and standard error gives the system's
// reason and where the read began.
TEST(ReadError, ReportedByTheSystem)
{
    if (!have_strace())
        GTEST_SKIP() << "strace is not installed: read errors of the system are not tried";
    struct {
        const char *file, *told;
        int when;
        std::string message;
        const char *error, *reason;
        station (*make)() = bigstation;
    } cases[] = {
        {"varnbbsb.dat", file_bbs, 1, bbs_msg, "EIO", "Input/output error"},
        {"varnbbsb.dat", file_bbs, 2, bbs_msg, "EIO", "Input/output error"},
        {"varn.fwd", file_fwd, 1, fwd_msg, "EIO", "Input/output error"},
        // As a file on a file server can fail.
        {"varn.fwd", file_fwd, 2, fwd_msg, "ESTALE", "Stale file handle"},
        {"varn.msg", file_msg, 1, eof_msg, "EIO", "Input/output error"},
        {"varn.msg", file_msg, 2, eof_msg, "EIO", "Input/output error", farhead},
    };
    for (const auto &c : cases) {
        tempdir d;
        d.put(c.make());
        SCOPED_TRACE(std::string(c.file) + " read " + std::to_string(c.when));
        runopts how;
        // An absolute path, which strace takes without a remark on stderr.
        // LeakSanitizer, which does not work under ptrace, would say so on
        // stderr in a sanitizer's build.
        how.prefix = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-P",
                      d.path() + "/" + c.file, "-e", "trace=read", "-e",
                      "inject=read:error=" + std::string(c.error) + ":when=" + std::to_string(c.when)};
        result r = run_in(d.path(), how);
        EXPECT_EQ(r.out, banner + c.message);
        EXPECT_EQ(r.status, 1);
        auto told = filled(why_read, r.err);
        ASSERT_TRUE(told) << r.err;
        EXPECT_EQ((*told)[0], c.told);
        // The C runtime of Windows, under wine, names a failed read EINVAL.
        EXPECT_EQ((*told)[1], under_test().windows ? "Invalid argument" : c.reason);
        // The second read begins where the first ended, inside the file.
        if (c.when == 1) {
            EXPECT_EQ((*told)[2], "0");
        } else {
            EXPECT_TRUE(std::stoull((*told)[2]) > 0 &&
                        std::stoull((*told)[2]) < std::filesystem::file_size(d.path() + "/" + c.file))
                << (*told)[2];
        }
    }
}
