// The floor of a run of zephral as a program: a static program that opens
// the station's three files and reads each to its end into a buffer of the
// size zephral reads with, and does nothing else. bench/run times it beside
// zephral and cat.
#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

static char buf[65536];

int main()
{
    for (const char *name : {"varnbbsb.dat", "varn.fwd", "varn.msg"}) {
        int fd = open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 1;
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }
    return 0;
}
