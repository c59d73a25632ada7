// The station's files and the process on a POSIX system.
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

unsigned long readfail, readcount;

namespace {

bool samename(const char *a, const char *b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
        if (*a == '\0')
            return true;
    }
}

// The name to open, into found (NAME_MAX + 1 bytes); false when none is
// there. A station copied from DOS has its names in capitals, and DOS
// ignored their case.
bool findname(const char *name, char (&found)[256])
{
    struct stat st;
    if (lstat(name, &st) == 0 && std::strlen(name) < sizeof found) {
        std::strcpy(found, name);
        return true;
    }
    found[0] = '\0';
    DIR *dir = opendir(".");
    if (dir == nullptr)
        return false;
    while (const dirent *e = readdir(dir)) {
        if (samename(e->d_name, name) && std::strlen(e->d_name) < sizeof found &&
            (found[0] == '\0' || std::strcmp(e->d_name, found) < 0))
            std::strcpy(found, e->d_name);
    }
    closedir(dir);
    return found[0] != '\0';
}

} // namespace

stationfile::stationfile(const char *name)
{
    char found[256];
    if (!findname(name, found))
        return;
    // Opening is not harmless: it releases a writer that waits on a FIFO,
    // and opening a device can rewind a tape or hang up a serial line. So
    // the kind of the name is checked before it is opened, and again on
    // what was opened, which the name may have become in between;
    // O_NONBLOCK keeps that open from waiting for a FIFO's writer.
    struct stat st;
    if (stat(found, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    int fd = open(found, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

stationfile::~stationfile()
{
    if (fd_ >= 0)
        close(fd_);
}

long stationfile::read(void *buf, std::size_t n)
{
    if (++readcount == readfail)
        return -1;
    for (;;) {
        ssize_t got = ::read(fd_, buf, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

void platstart()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
