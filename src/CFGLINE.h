// Reading the station's text control files the way DOS text mode did.
#pragma once

#include "platform.h"
#include "records.h"

// DOS text mode: every CR is dropped wherever it stands, LF is the only line
// end, and a Ctrl-Z (0x1A) ends the file; nothing behind it is read.
class textfile {
public:
    explicit textfile(const char *name);
    bool is_open() const { return f_.is_open(); }
    // True after a read error; the file then ends as at its end.
    bool error() const { return error_; }
    // Why it is not open, or why a read failed.
    const stationfile &file() const { return f_; }

private:
    friend bool cfgline(textfile &, char (&)[40], char (&)[40]);
    bool refill();

    stationfile f_;
    unsigned char buf_[16384];
    const unsigned char *pos_ = nullptr, *end_ = nullptr;
    bool ended_ = false, error_ = false;
};

inline constexpr int wordmax = 39;

inline bool isalnum_ascii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A call sign as both control files write it: the first characters of the
// word, ending before any "-" (the SSID). True when it is all letters and
// digits; the empty call sign is valid.
inline bool callword(const char *word, field &call)
{
    bool valid = true;
    int i = 0;
    for (; i < fieldmax && word[i] != '\0' && word[i] != '-'; ++i) {
        call[i] = word[i];
        valid = valid && isalnum_ascii(static_cast<unsigned char>(word[i]));
    }
    for (; i <= fieldmax; ++i)
        call[i] = '\0';
    return valid;
}

// Prepares the next line: upper-cases a to z and gives its first two
// space-separated words, each cut to 39 characters. A line is everything up
// to its LF, however long, or up to the end of the file; a NUL ends its
// text. False at the end of the file or on a read error.
bool cfgline(textfile &in, char (&word1)[wordmax + 1], char (&word2)[wordmax + 1]);
