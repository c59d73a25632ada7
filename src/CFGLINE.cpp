#include "CFGLINE.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "fwdword.h"

textfile::textfile(const char *name) : f_(name) {}

bool textfile::refill()
{
    if (ended_ || !f_.is_open())
        return false;
    long n = f_.read(buf_, sizeof buf_);
    if (n <= 0) {
        error_ = n < 0;
        ended_ = true;
        return false;
    }
    pos_ = buf_;
    end_ = buf_ + n;
    return true;
}

namespace {

// Nearly every line of VARN.FWD is a plain line: one word of bytes above the
// space, then LF or CR LF. Where the n bytes at p begin with one, its word
// goes to word1, upper-cased, 8 bytes at a time, and the length of the line
// is given; 0 where they do not, the rules of text mode then being needed.
std::size_t plainline(const unsigned char *p, std::size_t n, char (&word1)[wordmax + 1])
{
    for (std::size_t at = 0; at + 8 <= wordmax + 1 && at + 8 <= n; at += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + at, sizeof v);
        // The bytes at or below the space, and those that are a to z.
        std::uint64_t stop = bytesbelow(v, ' ' + 1), lower = bytesbelow(v, 'z' + 1) ^ bytesbelow(v, 'a');
        v ^= lower >> 2;
        std::memcpy(word1 + at, &v, sizeof v);
        if (stop == 0)
            continue;
        // The first byte in memory is the lowest or the highest.
        int first = std::endian::native == std::endian::little ? std::countr_zero(stop) : std::countl_zero(stop);
        std::size_t end = at + static_cast<std::size_t>(first) / 8;
        std::size_t lf = end + (p[end] == '\r' ? 1 : 0);
        if (lf >= n || p[lf] != '\n')
            return 0;
        word1[end] = '\0';
        return lf + 1;
    }
    return 0;
}

} // namespace

// Only the first two words of a line are kept, so a damaged file without
// line ends costs no memory.
bool cfgline(textfile &in, char (&word1)[wordmax + 1], char (&word2)[wordmax + 1])
{
    if (std::size_t n = plainline(in.pos_, static_cast<std::size_t>(in.end_ - in.pos_), word1)) {
        word2[0] = '\0';
        in.pos_ += n;
        return true;
    }
    // The word being read goes to out, up to lim; once both words are read,
    // or a NUL has ended the text, lim is out and nothing more is kept.
    char *out = word1, *lim = word1 + wordmax;
    char *end1 = nullptr;   // where word1 ends, once word2 is begun
    int w = 0;              // the words ended: 0, 1 or 2
    bool inword = false, taken = false, text = true;
    auto line = [&] {
        if (w == 0) {
            end1 = out;
            out = word2;
        }
        *end1 = '\0';
        *out = '\0';
        return true;
    };
    for (;;) {
        if (in.pos_ == in.end_ && !in.refill())
            break;          // the end of the file, or a read error
        const unsigned char *p = in.pos_, *end = in.end_;
        while (p != end) {
            unsigned char c = *p++;
            switch (c) {
            case '\r':
                continue;
            case 0x1A:
                p = in.end_;
                in.ended_ = true;
                continue;
            case '\n':
                in.pos_ = p;
                return line();
            case '\0':
                taken = true;
                text = false;
                lim = out;
                continue;
            case ' ':
                taken = true;
                if (inword && w == 0) {
                    end1 = out;
                    out = word2;
                    lim = text ? word2 + wordmax : word2;
                    w = 1;
                } else if (inword && w == 1) {
                    lim = out;
                    w = 2;
                }
                inword = false;
                continue;
            default:        // a character of a word, a control character too
                taken = inword = true;
                if (out != lim)
                    *out++ = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
            }
        }
        in.pos_ = p;
    }
    // A last line without a line end is a line; the end alone is none.
    if (in.error_ || !taken)
        return false;
    return line();
}
