#include "output.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>

#include "messages.h"
#include "platform.h"

std::FILE *zout = stdout, *zerr = stderr;
int zout_errno;

namespace {

// Notes a write or flush of zout that failed, as its result tells or the
// stream's error indicator alone, the only sign of it that the C runtime of
// Windows gives where printf and fflush say success. The reason kept is
// that of the first failure; errno is cleared before each write so that it
// is that write's own, and a failure that gives none is an I/O error.
void check(int result)
{
    if ((result < 0 || std::ferror(zout)) && zout_errno == 0)
        zout_errno = errno != 0 ? errno : EIO;
}

void vtell(const char *fmt, std::va_list ap)
{
    errno = 0;
    check(std::fflush(zout));
    std::vfprintf(zerr, fmt, ap);
}

} // namespace

void zprint(const char *fmt, ...)
{
    errno = 0;
    std::va_list ap;
    va_start(ap, fmt);
    int n = std::vfprintf(zout, fmt, ap);
    va_end(ap);
    check(n);
}

void ztell(const char *fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    vtell(fmt, ap);
    va_end(ap);
}

int zfail(const char *msg, const char *fmt, ...)
{
    zprint("%s", msg);
    std::va_list ap;
    va_start(ap, fmt);
    vtell(fmt, ap);
    va_end(ap);
    return 1;
}

int zfailfile(const char *msg, const char *file, const stationfile &f)
{
    using kind = stationfile::kind;
    const char *fmt = why_other;
    switch (f.what()) {
    case kind::file:
        if (f.is_open())
            return zfail(msg, why_read, file, std::strerror(f.reason()),
                         decimal(static_cast<std::int64_t>(f.offset())).c_str());
        return zfail(msg, why_reason, file, std::strerror(f.reason()));
    case kind::directory: fmt = why_directory; break;
    case kind::fifo: fmt = why_fifo; break;
    case kind::device: fmt = why_device; break;
    case kind::socket: fmt = why_socket; break;
    case kind::dangling: fmt = why_dangling; break;
    case kind::unlisted: return zfail(msg, why_unlisted, file, f.dir(), std::strerror(f.reason()));
    case kind::other: break;
    }
    return zfail(msg, fmt, file);
}

decimal::decimal(std::int64_t v)
{
    *std::to_chars(text_, text_ + sizeof text_ - 1, v).ptr = '\0';
}

int zend(int status)
{
    errno = 0;
    check(std::fflush(zout));
    if (zout_errno == 0)
        return status;
    std::fprintf(zerr, msg_write, std::strerror(zout_errno));
    return 1;
}
