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

// The current directory, for the message of a name that it could not be
// listed to find.
char cwd[4096];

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

// The name to open, into found (NAME_MAX + 1 bytes): false when none is
// there, with errno telling why, and listed false where the directory had to
// be listed and could not be. A station copied from DOS has its names in
// capitals, and DOS ignored their case. The capitals are the first in byte
// order of all the spellings of a name, so like the lower-case one they are
// found by lstat alone, and a directory that may be entered but not listed
// gives them; only a name in mixed case needs the listing.
bool findname(const char *name, char (&found)[256], bool &listed)
{
    std::size_t n = std::strlen(name);   // one of the station's names
    std::memcpy(found, name, n + 1);
    struct stat st;
    if (lstat(found, &st) == 0)
        return true;
    for (std::size_t i = 0; i < n; ++i)
        if (found[i] >= 'a' && found[i] <= 'z')
            found[i] = static_cast<char>(found[i] - ('a' - 'A'));
    if (errno == ENOENT && lstat(found, &st) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    found[0] = '\0';
    DIR *dir = opendir(".");
    if (dir == nullptr) {
        listed = false;
        return false;
    }
    errno = 0;
    while (const dirent *e = readdir(dir)) {
        if (samename(e->d_name, name) && std::strlen(e->d_name) < sizeof found &&
            (found[0] == '\0' || std::strcmp(e->d_name, found) < 0))
            std::strcpy(found, e->d_name);
    }
    int error = errno;
    closedir(dir);
    listed = error == 0;
    errno = error != 0 ? error : ENOENT;
    return listed && found[0] != '\0';
}

// The kind of a name, by its mode.
stationfile::kind kindof(mode_t mode)
{
    using kind = stationfile::kind;
    if (S_ISREG(mode))
        return kind::file;
    if (S_ISDIR(mode))
        return kind::directory;
    if (S_ISFIFO(mode))
        return kind::fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return kind::device;
    if (S_ISSOCK(mode))
        return kind::socket;
    return kind::other;
}

} // namespace

stationfile::stationfile(const char *name)
{
    char found[256];
    bool listed = true;
    if (!findname(name, found, listed)) {
        reason_ = errno;
        if (!listed) {
            what_ = kind::unlisted;
            dir_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
        }
        return;
    }
    // Opening is not harmless: it releases a writer that waits on a FIFO,
    // and opening a device can rewind a tape or hang up a serial line. So
    // the kind of the name is checked before it is opened, and again on
    // what was opened, which the name may have become in between;
    // O_NONBLOCK keeps that open from waiting for a FIFO's writer.
    struct stat st;
    if (stat(found, &st) != 0) {
        reason_ = errno;
        // A symbolic link to a name that is not there.
        if ((reason_ == ENOENT || reason_ == ENOTDIR) && lstat(found, &st) == 0 && S_ISLNK(st.st_mode))
            what_ = kind::dangling;
        return;
    }
    if ((what_ = kindof(st.st_mode)) != kind::file)
        return;
    int fd = open(found, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), flags = 0;
    if (fd < 0 || fstat(fd, &st) != 0 || (what_ = kindof(st.st_mode)) != kind::file ||
        (flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason_ = errno;
        if (fd >= 0)
            close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
}

stationfile::~stationfile()
{
    if (fd_ >= 0)
        close(fd_);
}

long stationfile::read(void *buf, std::size_t n)
{
    if (++readcount == readfail) {
        reason_ = EIO;
        return -1;
    }
    for (;;) {
        ssize_t got = ::read(fd_, buf, n);
        if (got >= 0) {
            offset_ += static_cast<std::uint64_t>(got);
            return got;
        }
        if (errno != EINTR) {
            reason_ = errno;
            return -1;
        }
    }
}

bool stationfile::seek(std::uint64_t at)
{
    offset_ = at;
    if (lseek(fd_, static_cast<off_t>(at), SEEK_SET) >= 0)
        return true;
    reason_ = errno;
    return false;
}

void platstart()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
