#include <cerrno>
#include <cstring>

#include "platform.h"
#include "records.h"

int main()
{
    platstart();
    int status = zephral();
    if (std::fflush(zout) != 0 && zout_errno == 0)
        zout_errno = errno != 0 ? errno : EIO;
    if (zout_errno != 0) {
        std::fprintf(stderr, "zephral: cannot write the report: %s\n", std::strerror(zout_errno));
        return 1;
    }
    return status;
}
