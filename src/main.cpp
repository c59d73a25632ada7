#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records.h"

int main()
{
    int status = zephral();
    if (std::fflush(zout) != 0 && zout_errno == 0)
        zout_errno = errno != 0 ? errno : EIO;
    if (zout_errno != 0) {
        std::fprintf(stderr, "zephral: cannot write the report: %s\n", std::strerror(zout_errno));
        status = 1;
    }
    // Everything is written: the memory goes back with the process, and
    // handing it back piece by piece first would only take time.
    _exit(status);
}
