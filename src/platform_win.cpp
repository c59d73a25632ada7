// The station's files and the process on Windows, through its C runtime.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>

unsigned long readfail, readcount;

namespace {

// The kind of a name, by its mode. The C runtime knows no sockets and no
// symbolic links.
stationfile::kind kindof(unsigned mode)
{
    using kind = stationfile::kind;
    switch (mode & _S_IFMT) {
    case _S_IFREG:
        return kind::file;
    case _S_IFDIR:
        return kind::directory;
    case _S_IFIFO:
        return kind::fifo;
    case _S_IFCHR:
        return kind::device;
    }
    return kind::other;
}

} // namespace

// The file system ignores the case of names, as DOS did, so the lower-case
// name finds the file however it is written. As on other systems, only a
// regular file is opened: the kind of the name is checked before it is
// opened (under wine a FIFO or a device can stand there, and opening it
// would release its writer or touch the device), and again on what was
// opened.
stationfile::stationfile(const char *name)
{
    struct _stat64 st;
    if (_stat64(name, &st) != 0) {
        reason_ = errno;
        return;
    }
    if ((what_ = kindof(st.st_mode)) != kind::file)
        return;
    int fd = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        reason_ = errno;
        return;
    }
    if (_fstat64(fd, &st) != 0) {
        reason_ = errno;
        _close(fd);
        return;
    }
    if ((what_ = kindof(st.st_mode)) != kind::file) {
        _close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
}

stationfile::~stationfile()
{
    if (fd_ >= 0)
        _close(fd_);
}

long stationfile::read(void *buf, std::size_t n)
{
    if (++readcount == readfail) {
        reason_ = EIO;
        return -1;
    }
    int got = _read(fd_, buf, n < INT_MAX ? static_cast<unsigned>(n) : INT_MAX);
    if (got < 0)
        reason_ = errno;
    else
        offset_ += static_cast<std::uint64_t>(got);
    return got;
}

bool stationfile::seek(std::uint64_t at)
{
    offset_ = at;
    if (_lseeki64(fd_, static_cast<__int64>(at), SEEK_SET) >= 0)
        return true;
    reason_ = errno;
    return false;
}

// Standard output stays in the C runtime's text mode: every line of the
// report ends in CR LF, as the program wrote it on DOS. Windows has no
// signal for a file-size limit.
void platstart() {}
