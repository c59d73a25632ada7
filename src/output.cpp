/*
 * Formats the report to zout and the diagnostics to zerr. A failed write to zout does not stop the
 * run: its first reason stays in zout_errno. So zend must come last, to flush what is still
 * buffered and turn a kept error into exit status 1.
 */
#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "messages.h"
#include "platform.h"

std::FILE *zout = stdout, *zerr = stderr;
int zout_errno;

namespace {

// A failed write that gives no reason of its own is an I/O error.
void failed()
{
    if (zout_errno == 0)
        zout_errno = errno != 0 ? errno : EIO;
}

} // namespace

void zprint(const char *fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    int n = std::vfprintf(zout, fmt, ap);
    va_end(ap);
    if (n < 0)
        failed();
}

void ztell(const char *fmt, ...)
{
    // Flushed first, so that where both streams share a terminal or file the report's text stands
    // before the diagnostic.
    if (std::fflush(zout) != 0)
        failed();
    std::va_list ap;
    va_start(ap, fmt);
    std::vfprintf(zerr, fmt, ap);
    va_end(ap);
}

void ztellfile(const char *file, const stationfile &f)
{
    using kind = stationfile::kind;
    const char *fmt = why_other;
    switch (f.what()) {
    case kind::file:
        // An open file failed while being read, so the offset is told too.
        if (f.is_open())
            ztell(why_read, file, std::strerror(f.reason()),
                  decimal(static_cast<std::int64_t>(f.offset())).c_str());
        else
            ztell(why_reason, file, std::strerror(f.reason()));
        return;
    case kind::directory: fmt = why_directory; break;
    case kind::fifo: fmt = why_fifo; break;
    case kind::device: fmt = why_device; break;
    case kind::socket: fmt = why_socket; break;
    case kind::dangling: fmt = why_dangling; break;
    case kind::other: break;
    }
    ztell(fmt, file);
}

decimal::decimal(std::int64_t v)
{
    // The largest magnitude, 9223372036854775808, has 19 digits.
    char digits[20];
    int n = 0;
    // The digits of the magnitude, last first; -v would overflow for the
    // least value.
    auto u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // Runs at least once, so that 0 gives "0"; -120 gives 0, 2, 1, which the last loop reverses
    // behind the sign.
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    char *t = text_;
    if (v < 0)
        *t++ = '-';
    while (n > 0)
        *t++ = digits[--n];
    *t = '\0';
}

int zend(int status)
{
    // A full disk may show only here, when the buffer is written out.
    if (std::fflush(zout) != 0)
        failed();
    if (zout_errno == 0)
        return status;
    std::fprintf(zerr, msg_write, std::strerror(zout_errno));
    return 1;
}
