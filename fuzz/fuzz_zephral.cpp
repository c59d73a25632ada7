// libFuzzer target: the whole run of zephral, in this process, on a station
// made from the input (layout.h). Every run is checked against what the
// program promises whatever its files hold: the banner, then either the
// whole well-formed report with status 0, or exactly one of its messages
// with status 1 and, on standard error, the one line that tells the cause;
// on a successful run nothing on standard error but the warning of a cut
// VARN.MSG where the file is cut so, and every list node released and every
// file closed. A broken promise aborts with a description on stderr.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fwdmem.h"
#include "messages.h"
#include "layout.h"
#include "platform.h"
#include "output.h"
#include "records.h"
#include "report.h"

namespace {

const char *const names[3] = {"varnbbsb.dat", "varn.fwd", "varn.msg"};

// Every run has a directory of its own, made and removed around it, in
// memory where there is one; libFuzzer keeps the cwd it was started in,
// since it reads and writes its corpus and artifacts by relative paths.
std::string tmpbase;
std::string workdir;
int startdir_fd = -1;

// The allocation seam: counts the forwarding list's allocations and refuses
// the chosen one.
unsigned attempts, allocated, released;
std::optional<unsigned> refuse;
bool refused;
void *(*program_alloc)(std::size_t);
void (*program_release)(void *);

void *counting_alloc(std::size_t n)
{
    if (refuse && attempts++ == *refuse) {
        refused = true;
        return nullptr;
    }
    void *p = program_alloc(n);
    if (p != nullptr)
        ++allocated;
    return p;
}

void counting_release(void *p)
{
    if (p == nullptr)
        return;
    ++released;
    program_release(p);
}

// What the run told on standard error.
std::string told;

[[noreturn]] void broken(const char *what, const std::string &out)
{
    std::fprintf(stderr, "\n==== broken promise: %s\n==== output (%zu bytes):\n", what, out.size());
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fprintf(stderr, "\n==== standard error (%zu bytes):\n", told.size());
    std::fwrite(told.data(), 1, told.size(), stderr);
    std::fprintf(stderr, "\n==== end of output\n==== the station is left in %s\n", workdir.c_str());
    if (fchdir(startdir_fd) != 0)
        std::perror("fchdir");
    std::abort();
}

void write_file(const char *name, const std::string &bytes)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(name);
        std::abort();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::perror(name);
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

int lowest_free_fd()
{
    int fd = dup(0);
    if (fd < 0)
        fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

// The lowest free descriptor before the run: libFuzzer opens and closes
// files of its own between runs.
int baseline_fd;

bool take(std::string_view &s, std::string_view prefix)
{
    if (s.substr(0, prefix.size()) != prefix)
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

bool take_line(std::string_view &s, std::string_view &line)
{
    std::size_t nl = s.find('\n');
    if (nl == std::string_view::npos)
        return false;
    line = s.substr(0, nl);
    s.remove_prefix(nl + 1);
    return true;
}

// Reads the six numbers after the first `skip` characters of a report line
// into v.
bool numbers(std::string_view line, std::size_t skip, std::int64_t *v)
{
    std::string text(line.substr(skip));
    const char *p = text.c_str();
    for (int i = 0; i < 6; ++i) {
        char *end;
        errno = 0;
        v[i] = std::strtoll(p, &end, 10);
        if (end == p || errno != 0)
            return false;
        p = end;
    }
    return true;
}

bool is_call(std::string_view c, std::size_t min)
{
    if (c.size() < min || c.size() > 6)
        return false;
    for (char ch : c)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            return false;
    return true;
}

// The report after the banner; aborts unless it is whole and well formed.
void check_report(std::string_view rest, const std::string &out)
{
    if (!take(rest, zt::headings))
        broken("report headings", out);
    int nbbs_seen = 0;
    long long personal = 0;
    while (!rest.starts_with("Active messages = ")) {
        std::string_view l1, l2, blank;
        if (!take_line(rest, l1) || !take_line(rest, l2) || !take_line(rest, blank) || !blank.empty())
            broken("two lines and an empty line per BBS", out);
        if (++nbbs_seen > nbbs)
            broken("more than 32 BBSes", out);
        std::string call(l1.substr(0, l1.find(' ')));
        if (!is_call(call, 1))
            broken("BBS call sign", out);
        std::int64_t v[12];
        if (!numbers(l1, 8, v))
            broken("count line format", out);
        if (!numbers(l2, 0, v + 6))
            broken("byte line format", out);
        // Printed again, the numbers must give both lines back exactly.
        std::string again = zt::bbslines(call, v);
        std::size_t nl = again.find('\n');
        if (again.substr(0, nl) != l1)
            broken("count line format", out);
        if (again.substr(nl + 1) != std::string(l2) + "\n\n")
            broken("byte line format", out);
        const std::int64_t *count = v, *bytes = v + 6;
        for (int i = 0; i < 6; ++i) {
            // A total is the sum of the signed 16-bit sizes of what was counted.
            if (count[i] < 0 || bytes[i] < -32768 * count[i] || bytes[i] > 32767 * count[i])
                broken("a byte total that its count cannot give", out);
        }
        personal += count[2] + count[3] + count[5];
    }
    int active = 0;
    std::string line(rest.substr(0, rest.find('\n')));
    if (std::sscanf(line.c_str(), "Active messages = %d", &active) != 1 || !take(rest, zt::activeline(active)))
        broken("active message line", out);
    // A chain that reads no record twice has at most 2001 records; a
    // personal message is counted for one BBS at most, the last record never.
    if (active < 1 || active > 2001)
        broken("active messages out of 1 to 2001", out);
    if (personal > active - 1)
        broken("more personal messages counted than tallied", out);
    if (rest != zt::closing)
        broken("closing line, and nothing after it", out);
}

bool range_message(std::string_view m)
{
    // The message with the number as written and the call sign, in the
    // places of its "%s %s".
    const std::string_view format = msg_range, holes = "%s %s";
    const std::string_view before = format.substr(0, format.find(holes)),
                           after = format.substr(format.find(holes) + holes.size());
    if (!take(m, before))
        return false;
    bool negative = take(m, "-");
    std::size_t digits = 0;
    while (digits < m.size() && m[digits] >= '0' && m[digits] <= '9')
        ++digits;
    if (digits == 0 || m[0] == '0')
        return false;
    std::string_view n = m.substr(0, digits);
    if (!negative && digits <= 2 && std::stoi(std::string(n)) <= 31)
        return false;
    m.remove_prefix(digits);
    if (!take(m, " "))
        return false;
    std::size_t sp = m.find(' ');
    if (sp == std::string_view::npos || !is_call(m.substr(0, sp), 0))
        return false;
    m.remove_prefix(sp);
    return m == after;
}

// A count or a position as the messages show it: plain decimal, no leading
// zero, and short enough to read as a number.
bool digits(const std::string &n)
{
    return !n.empty() && n.size() <= 18 && n.find_first_not_of("0123456789") == std::string::npos &&
           (n == "0" || n[0] != '0');
}

// A record's index as the messages show it: as the file's links give it.
bool index(const std::string &n) { return digits(n) && std::stol(n) <= 32767; }

// Whether told is the line after a message about file: one that could not
// be opened (missing, since the target writes only regular files), or a
// read that failed.
bool told_file(const char *file, bool readfailed)
{
    if (!readfailed)
        return told == zt::fill(why_reason, {file, std::strerror(ENOENT)});
    auto f = zt::filled(why_read, told);
    return f && (*f)[0] == file && (*f)[1] == std::strerror(EIO) && digits((*f)[2]);
}

// Whether told is the line after the message of VARN.MSG's failure, msg.
bool told_msg(const std::string &msg, const std::string &file, bool readfailed)
{
    const std::string size = std::to_string(file.size());
    if (msg == msg_chain) {
        auto neg = zt::filled(why_neghead, told);
        auto loop = zt::filled(why_loop, told);
        return (neg && (*neg)[0][0] == '-' && digits((*neg)[0].substr(1)) && std::stol((*neg)[0]) >= -32768) ||
               (loop && index((*loop)[0]) && index((*loop)[1]));
    }
    if (readfailed)
        return told_file(file_msg, true);
    if (auto f = zt::filled(why_nohead, told))
        return file.size() < 2 && (*f)[0] == size;
    if (auto f = zt::filled(why_headcut, told))
        return index((*f)[0]) && (*f)[1] == size;
    for (const char *why : {why_linkcut, why_linkpast})
        if (auto f = zt::filled(why, told))
            return index((*f)[0]) && index((*f)[1]) && (*f)[2] == size;
    return false;
}

// The warning of a report from a VARN.MSG that holds more than its header
// but not the head record.
std::string warning(const std::string &file)
{
    if (file.size() <= 6)
        return "";
    auto head = static_cast<std::int16_t>(static_cast<unsigned char>(file[0]) | static_cast<unsigned char>(file[1]) << 8);
    if (head < 0 || 6 + 138 * static_cast<std::size_t>(head) < file.size())
        return "";
    return zt::fill(warn_headpast, {std::to_string(head), std::to_string(file.size())});
}

void check(int status, const std::string &out, const zfuzz::station &s)
{
    std::string_view rest = out;
    if (!take(rest, zt::banner))
        broken("banner first", out);
    if (zout_errno != 0)
        broken("a write to the output stream failed", out);
    // The failing read was reached: the run cannot have read its files.
    bool readfailed = readfail != 0 && readcount >= readfail;
    if (status == 0) {
        if (!s.bbs || !s.fwd || !s.msg)
            broken("a report with a file missing", out);
        if (refused)
            broken("a report after a refused allocation", out);
        if (readfailed)
            broken("a report after a failed read", out);
        check_report(rest, out);
        if (told != warning(*s.msg))
            broken("standard error of a report: empty, or the warning of a cut VARN.MSG where it is cut", out);
        if (allocated != released)
            broken("list nodes left allocated on a successful run", out);
        if (lowest_free_fd() != baseline_fd)
            broken("a file left open on a successful run", out);
        return;
    }
    if (status != 1)
        broken("exit status neither 0 nor 1", out);
    // Exactly one message, and one that the station can give: the files are
    // read in order and a file that exists can be opened.
    bool ok;
    if (rest == msg_open_bbs)
        ok = !s.bbs || readfailed;
    else if (range_message(rest))
        ok = s.bbs.has_value();
    else if (rest == msg_open_fwd)
        ok = s.bbs && (!s.fwd || readfailed);
    else if (rest == msg_oom)
        ok = s.bbs && s.fwd && refused;
    else if (rest == msg_open_msg)
        ok = s.bbs && s.fwd && !s.msg;
    else if (rest == msg_eof ||
             rest == msg_chain)
        ok = s.bbs && s.fwd && s.msg;
    else
        broken("not exactly one known message after the banner", out);
    if (!ok)
        broken("a message that this station cannot give", out);
    if (refused && rest != msg_oom)
        broken("a refused allocation not reported", out);
    // A failed read ends the run with the message of its file at once.
    if (readfailed && (refused || readcount != readfail ||
                       !(rest == msg_open_bbs || rest == msg_open_fwd ||
                         rest == msg_eof)))
        broken("a failed read not reported as its file's failure", out);

    // One line on standard error tells the cause.
    if (rest == msg_open_bbs)
        ok = told_file(file_bbs, readfailed);
    else if (range_message(rest)) {
        auto f = zt::filled(why_range, told);
        // One of the 32 lines read.
        ok = f && digits((*f)[0]) && (*f)[0] != "0" && std::stol((*f)[0]) <= nbbs;
    } else if (rest == msg_open_fwd)
        ok = told_file(file_fwd, readfailed);
    else if (rest == msg_oom) {
        auto f = zt::filled(why_oom, told);
        ok = f && digits((*f)[0]) && digits((*f)[1]) && std::stoul((*f)[1]) <= std::stoul((*f)[0]);
    } else if (rest == msg_open_msg)
        ok = told_file(file_msg, false);
    else
        ok = told_msg(std::string(rest), *s.msg, readfailed);
    if (!ok)
        broken("not the one line on standard error that tells the cause of the message", out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A crash inside a run leaves the cwd in the run's directory, where
    // libFuzzer would then write the crash file; unless told otherwise, it
    // writes it where it was started.
    static std::vector<char *> args(*argv, *argv + *argc);
    static std::string prefix;
    bool has_prefix = false;
    for (char *a : args)
        has_prefix = has_prefix || std::strncmp(a, "-artifact_prefix=", 17) == 0;
    if (!has_prefix) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            prefix = std::string("-artifact_prefix=") + cwd + "/";
            args.insert(args.begin() + 1, prefix.data());
            args.push_back(nullptr);
            *argc = static_cast<int>(args.size()) - 1;
            *argv = args.data();
        }
    }

    const char *bases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
    for (const char *base : bases) {
        if (base != nullptr && access(base, W_OK | X_OK) == 0) {
            tmpbase = base;
            break;
        }
    }
    startdir_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (tmpbase.empty() || startdir_fd < 0) {
        std::perror("zephral fuzz: no directory for the runs");
        std::abort();
    }
    program_alloc = fwdmem_alloc;
    program_release = fwdmem_release;
    fwdmem_alloc = counting_alloc;
    fwdmem_release = counting_release;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    zfuzz::station s = zfuzz::unpack(data, size);
    workdir = tmpbase + "/zephral-fuzz-XXXXXX";
    if (mkdtemp(workdir.data()) == nullptr || chdir(workdir.c_str()) != 0) {
        std::perror(workdir.c_str());
        std::abort();
    }
    const std::optional<std::string> *files[3] = {&s.bbs, &s.fwd, &s.msg};
    for (int i = 0; i < 3; ++i) {
        if (*files[i])
            write_file(names[i], **files[i]);
        else
            unlink(names[i]);
    }

    zephral_reset();
    attempts = allocated = released = 0;
    refuse = s.failing_alloc;
    refused = false;
    readfail = s.failing_read;
    char *buf = nullptr, *errbuf = nullptr;
    std::size_t len = 0, errlen = 0;
    std::FILE *mem = open_memstream(&buf, &len), *errmem = open_memstream(&errbuf, &errlen);
    if (mem == nullptr || errmem == nullptr)
        std::abort();
    zout = mem;
    zerr = errmem;
    baseline_fd = lowest_free_fd();
    int status = zephral();
    std::fflush(mem);
    std::fflush(errmem);
    std::string out(buf, len);
    told.assign(errbuf, errlen);
    zout = stdout;
    zerr = stderr;
    std::fclose(mem);
    std::fclose(errmem);
    std::free(buf);
    std::free(errbuf);

    check(status, out, s);
    // What a failed run leaves of the list goes with the reset, as it would
    // with the end of the process.
    zephral_reset();
    if (allocated != released)
        broken("list nodes that even the reset does not release", out);
    for (const char *name : names)
        unlink(name);
    if (fchdir(startdir_fd) != 0 || rmdir(workdir.c_str()) != 0)
        std::abort();
    return 0;
}
