/*
 * Runs zephral on a station directory in two ways and hands back its output, error text and status
 * as a result. The child-process way gathers options in a runopts, passes through spawn to
 * spawn_once, which forks, sets up descriptors, user and limits, executes the program and drains
 * its pipes until they close. The in-process way swaps the program's global streams and the
 * working directory for the life of an inproc object. Because those are process-wide, two inproc
 * objects must not overlap: the first to go points zout and zerr back at stdout and stderr for
 * both.
 */
#include "station.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "output.h"
#include "records.h"

namespace zt {

tempdir::tempdir()
{
    // mkdtemp replaces the six X in place, so the template has to be a writable string of its own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zephral-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

tempdir::~tempdir()
{
    // With an error code remove_all reports failure there instead of throwing out of a destructor;
    // a directory that cannot be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void tempdir::write(const std::string &name, const std::string &bytes) const
{
    writefile(path_ + "/" + name, bytes);
}

void tempdir::put(const station &s) const { write_station(path_, s); }

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> runs;
    std::string cur;
    for (char c : s) {
        if (c != sep) {
            cur += c;
        } else if (!cur.empty()) {
            runs.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty())
        runs.push_back(cur);
    return runs;
}

std::string without_gcov(std::string err)
{
    std::string kept;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        // The newline belongs to its line, so a dropped line leaves no blank one: "a\nprofiling:
        // x\nb" becomes "a\nb". A last line without a newline runs to the end of the text.
        end = end == std::string::npos ? err.size() : end + 1;
        std::string_view line(err.data() + at, end - at);
        // Newer and older libgcov.
        if (!line.starts_with("libgcov profiling error:") && !line.starts_with("profiling:"))
            kept += line;
        at = end;
    }
    return kept;
}

namespace {

const program &built()
{
    static const program p{ZEPHRAL_BIN, {}, false};
    return p;
}

// The text of the Windows program with its line ends as LF.
std::string from_crlf(const std::string &text, const std::string &dir)
{
    std::string t;
    t.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            throw std::runtime_error("the Windows program ended a line in LF without CR in " + dir + ":\n" + text);
        // Only a CR directly before an LF is dropped; the LF is then appended below. A CR
        // elsewhere stays in the text, so "a\rb\r\n" becomes "a\rb\n".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        t += text[i];
    }
    return t;
}

} // namespace

bool can_run_unprivileged() { return geteuid() != 0 || getpwnam("nobody") != nullptr; }

// A runner makes the program count as foreign even when the path is this build's own.
bool program::native() const { return path == built().path && runner.empty(); }

const program &under_test()
{
    // The environment is read once, at the first call; later changes to it have no effect. An
    // empty ZEPHRAL_BIN counts as unset. The runner is cut at spaces without any quoting, so a
    // word of it cannot contain a space.
    static const program p = [] {
        const char *bin = std::getenv("ZEPHRAL_BIN");
        const char *runner = std::getenv("ZEPHRAL_RUNNER");
        std::string path = bin != nullptr && *bin != '\0' ? bin : built().path;
        return program{path, split(runner != nullptr ? runner : "", ' '), path.ends_with(".exe")};
    }();
    return p;
}

namespace {

// With ZEPHRAL_VALGRIND set, zephral runs under valgrind memcheck,
// whose report comes back on a pipe of its own: any report at all fails the
// run, whatever its exit status.
result spawn_once(const std::string &dir, const runopts &how)
{
    const program &prog = how.native ? built() : under_test();
    const char *vg = std::getenv("ZEPHRAL_VALGRIND");
    bool valgrind = vg != nullptr && *vg != '\0' && how.prefix.empty() && prog.runner.empty();
    int outp[2], errp[2], vgp[2] = {-1, -1};
    if (pipe(outp) != 0 || pipe(errp) != 0 || (valgrind && pipe(vgp) != 0))
        throw std::runtime_error("pipe failed");
    if (how.closed_pipe) {
        // Closed before the fork, so no process holds the read end when the program first writes.
        // The -1 makes the closing loop and poll below pass over it.
        close(outp[0]);
        outp[0] = -1;
    }
    const passwd *nobody = how.unprivileged && geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (how.unprivileged && geteuid() == 0 && nobody == nullptr)
        throw std::runtime_error("no user nobody to run zephral as");
    // The ids are copied out because getpwnam's record may be overwritten by a later lookup.
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 0;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 0;
    // Run as nobody, the program runs from a copy that nobody may reach:
    // root builds it where other users may not, as under /root.
    std::optional<tempdir> reachable;
    std::string path = prog.path;
    if (nobody != nullptr) {
        reachable.emplace();
        path = reachable->path() + "/" + std::filesystem::path(prog.path).filename().string();
        std::filesystem::copy_file(prog.path, path);
        // mkdtemp creates the directory with access for its owner alone, so it must be opened up
        // as well as the copy. The copy lasts until this function returns, after the child has
        // been waited for.
        if (chmod(reachable->path().c_str(), 0755) != 0 || chmod(path.c_str(), 0755) != 0)
            throw std::runtime_error("cannot let nobody run " + path);
    }
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The order matters: once setuid has given up root, the groups could no longer be changed.
        // The child leaves by _exit on failure, so it neither flushes stdio buffers inherited from
        // the parent nor runs the destructor that would delete the copy.
        if (nobody != nullptr && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(127);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int out = outp[1];
        // Opened after chdir and the change of user, so a relative path lies in dir and the file
        // is created with that user's rights.
        if (how.stdout_path) {
            out = open(how.stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0)
                _exit(127);
        }
        if (how.closed_stdin)
            close(0);
        // Standard output and error are put in place before descriptor 3 is taken for valgrind,
        // since 3 may be one of the pipe ends still needed here.
        dup2(out, 1);
        dup2(how.stderr_to_stdout ? out : errp[1], 2);
        if (valgrind)
            dup2(vgp[1], 3);
        for (int fd : {outp[0], outp[1], errp[0], errp[1], vgp[0], vgp[1]})
            if (fd > 2 && !(valgrind && fd == 3))
                close(fd);
        // An ignored signal stays ignored across exec, so both are set explicitly instead of being
        // inherited from whatever started the tests.
        signal(SIGPIPE, how.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        auto limit = [](int resource, long bytes) {
            rlimit lim{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            return bytes < 0 || setrlimit(resource, &lim) == 0;
        };
        if (!limit(RLIMIT_FSIZE, how.fsize_limit) || !limit(RLIMIT_AS, how.as_limit))
            _exit(127);
        std::vector<std::string> words = how.prefix;
        // Quiet mode writes nothing unless there is something to report, which lets the parent
        // take any byte on descriptor 3 as a failure.
        if (valgrind)
            words = {"valgrind", "-q", "--error-exitcode=1", "--leak-check=full", "--log-fd=3"};
        words.insert(words.end(), prog.runner.begin(), prog.runner.end());
        words.push_back(path);
        words.insert(words.end(), how.args.begin(), how.args.end());
        // These pointers lead into the strings of words, which must not change from here on.
        std::vector<char *> argv;
        for (auto &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent's copies of the write ends must go, or the reads below would never see the end of
    // the output.
    close(outp[1]);
    close(errp[1]);
    if (valgrind)
        close(vgp[1]);
    result r;
    std::string vglog;
    pollfd fds[3] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}, {vgp[0], POLLIN, 0}};
    std::string *dst[3] = {&r.out, &r.err, &vglog};
    int open_fds = 0;
    for (const pollfd &p : fds)
        open_fds += p.fd >= 0 ? 1 : 0;
    // One deadline covers the whole run, however often output arrives. All pipes are drained
    // together, so a child that fills one while another is idle does not block.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool killed = false;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        int ready = poll(fds, 3, killed ? -1 : static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            // After the kill the loop goes on without a timeout, collecting what is still in the
            // pipes until they close.
            kill(pid, SIGKILL);
            killed = true;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                dst[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A run killed by SIGKILL, signal 9, gives 128 + 9 = 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.err = without_gcov(std::move(r.err));
    if (!vglog.empty())
        throw std::runtime_error("valgrind reported on zephral in " + dir + ":\n" + vglog);
    if (prog.windows) {
        r.out = from_crlf(r.out, dir);
        r.err = from_crlf(r.err, dir);
    }
    return r;
}

// Now and then wine ends a run with status 1 and not a byte on either
// output, before zephral has run at all (about once in a thousand runs on a
// busy 2-core machine). zephral never ends so by itself, its banner coming
// first, so such a run is tried once more.
result spawn(const std::string &dir, const runopts &how)
{
    result r = spawn_once(dir, how);
    const program &prog = how.native ? built() : under_test();
    if (prog.windows && r.status == 1 && r.out.empty() && r.err.empty())
        r = spawn_once(dir, how);
    return r;
}

} // namespace

result run_in(const std::string &dir, const std::vector<std::string> &args,
              const std::optional<std::string> &stdout_path)
{
    runopts how;
    how.args = args;
    how.stdout_path = stdout_path;
    return spawn(dir, how);
}

result run_in(const std::string &dir, const runopts &how) { return spawn(dir, how); }

result run_to_closed_pipe(const std::string &dir, bool ignore_sigpipe)
{
    runopts how;
    how.closed_pipe = true;
    how.ignore_sigpipe = ignore_sigpipe;
    return spawn(dir, how);
}

result run(const station &s, const std::vector<std::string> &args)
{
    // The directory is deleted on return; the result holds its own copies of the texts.
    tempdir d;
    d.put(s);
    return run_in(d.path(), args);
}

void make_socket(const std::string &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // A name as long as the field is refused too, because the zeroed structure must keep a final
    // NUL.
    if (path.size() >= sizeof a.sun_path)
        throw std::runtime_error("too long a name for a socket: " + path);
    path.copy(a.sun_path, path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    // Closing the descriptor does not remove the name from the file system, so the socket file
    // stays.
    if (fd >= 0)
        close(fd);
    if (!bound)
        throw std::runtime_error("cannot bind a socket at " + path);
}

result run_inproc(const station &s)
{
    inproc p(s);
    result r;
    // The texts are fetched only after zend has returned, so that anything printed up to then is
    // in them.
    r.status = zend(zephral());
    r.out = p.out();
    r.err = p.err();
    return r;
}

inproc::inproc(const station &s)
{
    dir_.put(s);
    olddir_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_.path());
    zephral_reset();
    // The stream keeps the addresses of buf and len and updates them itself, so a capture must
    // stay where it is while its stream is open.
    for (capture *c : {&out_, &err_})
        c->mem = open_memstream(&c->buf, &c->len);
    zout = out_.mem;
    zerr = err_.mem;
}

inproc::~inproc()
{
    zephral_reset();
    // The globals leave the memory streams before these are closed, and each buffer is freed only
    // after fclose, which may still write to it.
    zout = stdout;
    zerr = stderr;
    for (capture *c : {&out_, &err_}) {
        std::fclose(c->mem);
        std::free(c->buf);
    }
    std::error_code ec;
    // Members are destroyed after this body, so the old working directory is back before dir_
    // deletes the temporary one.
    std::filesystem::current_path(olddir_, ec);
}

std::string inproc::capture::text()
{
    // buf and len are valid only after a flush. The stream is not emptied, so a later call returns
    // the earlier text again with the new.
    std::fflush(mem);
    return std::string(buf, len);
}

std::string inproc::out() { return out_.text(); }

std::string inproc::err() { return err_.text(); }

} // namespace zt
