#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "messages.h"

std::FILE *zout = stdout;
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

int zend(int status)
{
    if (std::fflush(zout) != 0)
        failed();
    if (zout_errno == 0)
        return status;
    std::fprintf(stderr, msg_write, std::strerror(zout_errno));
    return 1;
}
