// Loads the neighbour BBS table from VARNBBSB.DAT: one line a BBS, its
// number 0 to 31 and its call sign.
#include <cstdio>
#include <cstring>

#include "CFGLINE.h"
#include "messages.h"
#include "output.h"
#include "records.h"

struct bbsb bbsb[nbbs];

namespace {

// The decimal numeral at the start of a word, as the C library reads it:
// white space, one sign, digits up to the first non-digit; no digits is 0.
// Kept as its digits so that a number of any size is tested and shown exactly.
struct number {
    // The number as written, less its leading zeros and a plus sign.
    char text[wordmax + 2] = "0";
    bool in_range = true;
    int value = 0;

    explicit number(const char *s)
    {
        while (*s >= '\t' && *s <= '\r')    // a word holds no space
            ++s;
        bool negative = *s == '-';
        if (*s == '+' || *s == '-')
            ++s;
        if (!(*s >= '0' && *s <= '9'))
            return;
        while (*s == '0')
            ++s;
        std::size_t n = 0;
        while (s[n] >= '0' && s[n] <= '9')
            ++n;
        if (n == 0)
            return;     // zeros only
        char *t = text;
        if (negative)
            *t++ = '-';
        std::memcpy(t, s, n);   // n < 40: s lies in a word of 39 characters
        t[n] = '\0';
        for (std::size_t i = 0; i < n && i < 3; ++i)
            value = value * 10 + (s[i] - '0');
        in_range = !negative && n <= 2 && value <= 31;
    }
};

} // namespace

int varnbbsb()
{
    textfile in("varnbbsb.dat");
    if (!in.is_open())
        return zfailfile(msg_open_bbs, file_bbs, in.file());

    char word1[wordmax + 1] = {}, word2[wordmax + 1] = {};
    int j = 0;
    for (; j < nbbs; ++j) {
        if (!cfgline(in, word1, word2)) {
            // A file that cannot be read to its end would give a table
            // short of BBSes.
            if (in.error())
                return zfailfile(msg_open_bbs, file_bbs, in.file());
            break;
        }
        number n(word1);

        // An invalid call sign is emptied whole, which leaves a blank slot.
        field callsign;
        if (!callword(word2, callsign))
            callsign[0] = '\0';

        // Every line read fills a slot: slot j is line j + 1.
        if (!n.in_range) {
            char msg[sizeof msg_range + sizeof n.text + sizeof callsign];
            std::snprintf(msg, sizeof msg, msg_range, n.text, callsign);
            return zfail(msg, why_range, decimal(j + 1).c_str());
        }
        bbsb[j] = {};
        std::memcpy(bbsb[j].callsign, callsign, sizeof callsign);
        bbsb[j].flags = UINT32_C(1) << (31 - n.value);
    }
    for (; j < nbbs; ++j) {
        bbsb[j].flags = 0;
        bbsb[j].callsign[0] = '\0';
    }
    return 0;
}
