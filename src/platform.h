// The station's files and the process, as the operating system gives them.
// Nothing else of the program calls the system: this is the one place that
// differs from one system to another, platform.cpp on POSIX systems and
// platform_win.cpp on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

// A station file open for reading, in binary: the text-mode rules of the
// control files are CFGLINE's.
class stationfile {
public:
    // name is the file's name in lower case ("varn.fwd"). It is found as DOS
    // found a name: that name if the current directory has it, else the
    // entry whose name equals it without regard to ASCII case, the first in
    // byte order if several do ("VARN.FWD" before "Varn.Fwd"); only a name in
    // mixed case needs the directory listed. A Windows file system does so
    // itself: it ignores case and holds no two such names. Only a regular
    // file (or a link to one) is opened; a directory, FIFO, device or socket
    // is not, and opening never waits.
    explicit stationfile(const char *name);
    ~stationfile();
    stationfile(const stationfile &) = delete;
    stationfile &operator=(const stationfile &) = delete;

    bool is_open() const { return fd_ >= 0; }

    // Up to n bytes into buf: the number read, 0 at the end of the file, -1
    // when the read failed. seek makes the next read begin at byte at; false
    // where it cannot.
    long read(void *buf, std::size_t n);
    bool seek(std::uint64_t at);

    // Why the file is not open, or why its last read failed: the kind of a
    // name that is no regular file, or else the system's reason. unlisted:
    // the name is in neither lower case nor capitals, and the directory,
    // dir(), which must be listed to find it in mixed case, cannot be, for
    // the system's reason.
    enum class kind { file, directory, fifo, device, socket, dangling, unlisted, other };
    kind what() const { return what_; }
    int reason() const { return reason_; }      // an errno value
    const char *dir() const { return dir_; }
    // Where the next read begins: where a read that failed began.
    std::uint64_t offset() const { return offset_; }
    // The file's size when it was opened.
    std::uint64_t size() const { return size_; }

private:
    int fd_ = -1;
    kind what_ = kind::file;
    int reason_ = 0;
    std::uint64_t offset_ = 0, size_ = 0;
    const char *dir_ = ".";
};

// A test seam: every read of a station file is counted in readcount, and
// the read whose number (from 1) is readfail fails as a bad sector would
// (EIO). 0 fails none.
extern unsigned long readfail, readcount;

// Sets the process up before anything is written: a file-size limit makes a
// write fail, as a full disk does, instead of ending the process.
void platstart();
