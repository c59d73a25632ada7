#include "CFGLINE.h"

#include <bit>
#include <cstdint>
#include <cstring>

textfile::textfile(const char *name) : f_(name) {}

bool textfile::refill()
{
    if (ended_ || !f_.is_open())
        return false;
    long n = f_.read(buf_, sizeof buf_);
    pos_ = end_ = buf_;
    if (n <= 0) {
        error_ = n < 0;
        ended_ = true;
        return false;
    }
    end_ = buf_ + n;
    return true;
}

namespace {

// Eight bytes at a time, byte i of the text in bits 8i to 8i + 7 on any
// host.
std::uint64_t load8(const unsigned char *p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

void store8(char *p, std::uint64_t x)
{
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    std::memcpy(p, &x, 8);
}

constexpr std::uint64_t ones = UINT64_C(0x0101010101010101), high = ones * 0x80, low7 = ones * 0x7F;

// The high bit of each byte that is a space or below. A byte's low seven
// bits plus 0x5F reach 0x80 exactly when they are 0x21 or more, and never
// carry into the next byte.
std::uint64_t controls(std::uint64_t x)
{
    return ~(((x & low7) + ones * 0x5F) | x) & high;
}

// a to z made A to Z, by the same means.
std::uint64_t upper(std::uint64_t x)
{
    std::uint64_t x7 = x & low7;
    std::uint64_t lower = (x7 + ones * (0x80 - 'a')) & ~(x7 + ones * (0x80 - 'z' - 1)) & ~x & high;
    return x - (lower >> 2);
}

// The line as almost every line of a control file is: wholly in the
// buffer, of spaces, CRs and words of at most 39 characters that hold no
// control character. Gives the end of the line, or null for any other
// line, which cfgline then reads byte by byte.
const unsigned char *plainline(const unsigned char *p, const unsigned char *end, char *word1, char *word2)
{
    char *dst = word1;
    word1[0] = word2[0] = '\0';
    for (;;) {
        unsigned c;
        do {
            if (p == end)
                return nullptr;
            c = *p++;
        } while (c == ' ' || c == '\r');
        if (c == '\n')
            return p;
        if (c < ' ')
            return nullptr;
        // A word, and the CRs within it, up to a space or the LF: eight
        // characters at a time while they fit the word's 40 bytes.
        --p;
        char *out = dst;
        for (;;) {
            while (end - p >= 8 && out - dst <= wordmax + 1 - 8) {
                std::uint64_t x = load8(p);
                std::uint64_t m = controls(x);
                store8(out, upper(x));
                auto n = m == 0 ? 8 : std::countr_zero(m) / 8;
                p += n;
                out += n;
                if (m != 0)
                    break;
            }
            if (out - dst > wordmax || p == end)
                return nullptr;
            c = *p++;
            if (c > ' ') {
                if (out - dst == wordmax)
                    return nullptr;
                *out++ = static_cast<char>(c - 'a' < 26u ? c - ('a' - 'A') : c);
            } else if (c != '\r') {
                break;
            } else if (p != end && *p == '\n') {
                c = *p++;   // CR LF, the line end of DOS
                break;
            }
        }
        *out = '\0';
        if (c == '\n')
            return p;
        if (c != ' ')
            return nullptr;
        if (dst == word2) {
            // The rest of the line is passed over, up to a Ctrl-Z.
            auto *lf = static_cast<const unsigned char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (lf == nullptr || std::memchr(p, 0x1A, static_cast<std::size_t>(lf - p)) != nullptr)
                return nullptr;
            return lf + 1;
        }
        dst = word2;
    }
}

} // namespace

// A line is everything up to its LF, however long; only the first two words
// are kept, so a damaged file without line ends costs no memory. A NUL ends
// the text of its line: the rest up to the LF is passed over.
bool cfgline(textfile &in, char (&word1)[wordmax + 1], char (&word2)[wordmax + 1])
{
    if (const unsigned char *next = plainline(in.pos_, in.end_, word1, word2)) {
        in.pos_ = next;
        return true;
    }
    return textfile::anyline(in, word1, word2);
}

bool textfile::anyline(textfile &in, char (&word1)[wordmax + 1], char (&word2)[wordmax + 1])
{
    char *word[2] = {word1, word2};
    int len[2] = {0, 0};
    int w = 0;              // the word being read or looked for; 2: both read
    bool inword = false, taken = false, text = true, lineend = false;

    auto ctrlz = [&in] {
        in.ended_ = true;
        in.pos_ = in.end_ = in.buf_;
    };
    while (!lineend && !in.ended_) {
        if (in.pos_ == in.end_ && !in.refill())
            break;
        const unsigned char *p = in.pos_, *end = in.end_;
        if (w == 2 || !text) {
            // Nothing more of this line is used: on to its LF, unless a
            // Ctrl-Z ends the file before it.
            auto *lf = static_cast<const unsigned char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const unsigned char *stop = lf != nullptr ? lf : end;
            if (std::memchr(p, 0x1A, static_cast<std::size_t>(stop - p)) != nullptr) {
                ctrlz();
                break;
            }
            lineend = lf != nullptr;
            in.pos_ = lineend ? lf + 1 : end;
            continue;
        }
        while (p != end) {
            unsigned char c = *p;
            if (c > ' ') {     // Ctrl-Z and CR lie below the space
                // A run of word characters, copied in one go.
                taken = inword = true;
                char *out = word[w] + len[w], *limit = word[w] + wordmax;
                do {
                    if (out < limit)
                        *out++ = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
                } while (++p != end && (c = *p) > ' ');
                len[w] = static_cast<int>(out - word[w]);
                continue;
            }
            ++p;
            if (c == '\r')
                continue;
            if (c == 0x1A) {
                ctrlz();
                break;
            }
            taken = true;
            if (c == '\n') {
                lineend = true;
                break;
            }
            if (c == '\0') {
                text = false;
                break;
            }
            if (c == ' ') {
                if (inword) {
                    inword = false;
                    if (++w == 2)
                        break;
                }
                continue;
            }
            inword = true;  // another control character: part of a word
            if (len[w] < wordmax)
                word[w][len[w]++] = static_cast<char>(c);
        }
        if (!in.ended_)
            in.pos_ = p;
    }
    // The file ended, at its end, at a Ctrl-Z or by a read error.
    if (!lineend && (in.error_ || !taken))
        return false;
    word1[len[0]] = '\0';
    word2[len[1]] = '\0';
    return true;
}
