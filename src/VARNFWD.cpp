// Loads the forwarding rules of VARN.FWD: header lines name a BBS, the rule
// lines after them the categories forwarded to it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "CFGLINE.h"
#include "records.h"

namespace {

// "F1 CALL", "R2 CALL", "X0 CALL", "P9 CALL": the letter and digit only mark
// the line as a header.
bool isheader(const char *w)
{
    return (w[0] == 'F' || w[0] == 'R' || w[0] == 'X' || w[0] == 'P') && w[1] >= '0' &&
           w[1] <= '9' && w[2] == '\0';
}

// The first 6 characters of a word as a key. All 40 bytes of the word's
// buffer are set, as cfgline's callers have them; the first 8 are read at
// once, and the lowest high bit of z marks the word's NUL.
std::uint64_t wordkey(const char (&word)[wordmax + 1])
{
    std::uint64_t x;
    std::memcpy(&x, word, 8);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    constexpr std::uint64_t ones = UINT64_C(0x0101010101010101);
    std::uint64_t z = (x - ones) & ~x & (ones * 0x80);
    return fwdkeyat(word, z == 0 ? 6 : std::min(std::countr_zero(z) / 8, 6));
}

} // namespace

int varnfwd()
{
    char bbs[7] = {};
    std::uint64_t bbskey = 0;
    bool valid_bbs = false;

    textfile msgfwd("varn.fwd");
    if (!msgfwd.is_open()) {
        zprint("Cannot open VARN.FWD\n");
        return 1;
    }

    char word1[wordmax + 1] = {}, word2[wordmax + 1] = {};
    while (cfgline(msgfwd, word1, word2)) {
        if (isheader(word1)) {
            valid_bbs = callword(word2, bbs);
            bbskey = fwdkey(bbs);
            continue;
        }
        switch (word1[0]) {
        case '!': case '#': case '+': case '-': case '.': case '?': case '@':
            continue;   // a skipped line
        }
        if (!valid_bbs)
            continue;
        if (fwdadd(bbskey, wordkey(word1)) != 0) {
            fwdsort();
            return 1;
        }
    }
    fwdsort();
    // The rules after a bad sector would be missing from the report.
    if (msgfwd.error()) {
        zprint("Cannot open VARN.FWD\n");
        return 1;
    }
    return 0;
}
