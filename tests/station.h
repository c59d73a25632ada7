// Test fixtures: station files written as exact bytes into a fresh
// directory, and zephral run there, as a child process or in-process. The
// fixtures that do not run zephral (fixtures/) come with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "msgfile.h"
#include "report.h"
#include "stations.h"

namespace zt {

class tempdir {
public:
    tempdir();
    ~tempdir();
    tempdir(const tempdir &) = delete;
    tempdir &operator=(const tempdir &) = delete;
    const std::string &path() const { return path_; }
    void write(const std::string &name, const std::string &bytes) const;
    void put(const station &s) const;

private:
    std::string path_;
};

struct result {
    int status = -1;    // exit status, or 128 + signal
    std::string out, err;
};

// The program that the end-to-end tests run: the zephral of this build, or
// the one whose absolute path the environment variable ZEPHRAL_BIN gives,
// one built for another system (scripts/cross). ZEPHRAL_RUNNER, when set,
// holds the words of the command that runs it ("qemu-s390x",
// "/usr/lib/wine/wine64"). A program built for Windows (its name ends in
// ".exe") ends its lines in CR LF; each is read as an LF, and an LF without
// its CR fails the run.
struct program {
    std::string path;
    std::vector<std::string> runner;
    bool windows = false;
    bool native() const;            // the zephral of this build, run as it is
};
const program &under_test();

// The runs of s between separators; separators in a row make no empty run.
std::vector<std::string> split(const std::string &s, char sep);

// A run's standard error without the lines of a coverage build's libgcov,
// which writes its counts as the program ends and says so on standard error
// when a limit of the run, or a user who may not write them, stops it:
// those lines are not the program's.
std::string without_gcov(std::string err);

// How zephral is run, beyond its directory.
struct runopts {
    std::vector<std::string> args;
    std::optional<std::string> stdout_path;     // this file instead of a pipe
    bool stderr_to_stdout = false;              // both on one pipe, as 2>&1 does: all in out
    bool closed_pipe = false;                   // a pipe whose read end is closed
    bool ignore_sigpipe = false;
    bool closed_stdin = false;                  // started with descriptor 0 closed
    long fsize_limit = -1;                      // RLIMIT_FSIZE in bytes, if not negative
    long as_limit = -1;                         // RLIMIT_AS in bytes, if not negative
    std::vector<std::string> prefix;            // a command that runs zephral, e.g. strace
    bool native = false;                        // the zephral of this build, whatever is under test
    // Run by the user nobody when the tests run as root, to whom every file
    // is readable; as the tests' own user otherwise.
    bool unprivileged = false;
};

// Whether a run with unprivileged set is refused a file that its owner may
// not read: the user nobody exists, or the tests do not run as root.
bool can_run_unprivileged();

// Runs the program under test in dir. stdout_path, when given, is opened for
// writing as its standard output instead of a pipe.
result run_in(const std::string &dir, const std::vector<std::string> &args = {},
              const std::optional<std::string> &stdout_path = std::nullopt);
result run_in(const std::string &dir, const runopts &how);
result run(const station &s, const std::vector<std::string> &args = {});
// Runs zephral in dir with its standard output on a pipe whose read end is
// closed before it starts, with SIGPIPE at its default or ignored.
result run_to_closed_pipe(const std::string &dir, bool ignore_sigpipe);
// With the environment variable ZEPHRAL_VALGRIND set, every run without a
// prefix or a runner goes under valgrind memcheck and throws when valgrind
// reports anything. A run that has not ended after two minutes is killed (status
// 128 + SIGKILL), so that a hang fails its test instead of stopping the
// suite.

// A UNIX socket bound at path and closed, as a server leaves one: a name
// that is no regular file.
void make_socket(const std::string &path);

// For a test of what only a POSIX system has (/dev/full, a resource
// limit): skipped when the program under test is built for Windows.
#define ZT_NEEDS_POSIX(what)                                                                        \
    do {                                                                                           \
        if (zt::under_test().windows)                                                              \
            GTEST_SKIP() << "needs POSIX (" what "); the program under test is built for Windows";  \
    } while (0)

// For unit tests in this process: the globals reset as at process start,
// the working directory a fresh one holding s, and everything that zprint
// and ztell print captured. All is put back when it goes.
class inproc {
public:
    explicit inproc(const station &s = {});
    ~inproc();
    inproc(const inproc &) = delete;
    inproc &operator=(const inproc &) = delete;
    std::string out();      // printed so far
    std::string err();      // told on standard error so far

private:
    struct capture {
        char *buf = nullptr;
        std::size_t len = 0;
        std::FILE *mem = nullptr;
        std::string text();
    };
    tempdir dir_;
    std::string olddir_;
    capture out_, err_;
};

// The whole run of zephral on s in an inproc, its status as the exit
// status.
result run_inproc(const station &s);

} // namespace zt
