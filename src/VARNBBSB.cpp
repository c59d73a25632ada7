// Loads the neighbour BBS table from VARNBBSB.DAT: one line a BBS, its
// number 0 to 31 and its call sign.
#include <cstring>
#include <string>

#include "CFGLINE.h"
#include "records.h"

struct bbsb bbsb[nbbs];

namespace {

// The decimal numeral at the start of a word, as the C library reads it:
// white space, one sign, digits up to the first non-digit; no digits is 0.
// Kept as its digits so that a number of any size is tested and shown exactly.
struct number {
    bool negative = false;
    std::string digits;     // without leading zeros; empty for 0

    explicit number(const char *s)
    {
        while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
            ++s;
        const char *sign = s;
        if (*s == '+' || *s == '-')
            ++s;
        if (!(*s >= '0' && *s <= '9'))
            return;
        negative = *sign == '-';
        while (*s == '0')
            ++s;
        while (*s >= '0' && *s <= '9')
            digits += *s++;
    }

    bool in_range(int &value) const
    {
        if (digits.empty()) {
            value = 0;
            return true;
        }
        if (negative || digits.size() > 2 || std::stoi(digits) > 31)
            return false;
        value = std::stoi(digits);
        return true;
    }

    std::string text() const
    {
        if (digits.empty())
            return "0";
        return negative ? "-" + digits : digits;
    }
};

} // namespace

int varnbbsb()
{
    textfile in("varnbbsb.dat");
    if (!in.is_open()) {
        zprint("Cannot open VARNBBSB.DAT\n");
        return 1;
    }

    char word1[wordmax + 1] = {}, word2[wordmax + 1] = {};
    int j = 0;
    for (; j < nbbs; ++j) {
        if (!cfgline(in, word1, word2))
            break;
        number n(word1);

        // An invalid call sign is emptied whole, which leaves a blank slot.
        char callsign[7];
        if (!callword(word2, callsign))
            callsign[0] = '\0';

        int value;
        if (!n.in_range(value)) {
            zprint("In VARNBBSB.DAT, %s %s - number must be 0 to 31 inclusive\n",
                   n.text().c_str(), callsign);
            return 1;
        }
        bbsb[j] = {};
        std::memcpy(bbsb[j].callsign, callsign, sizeof callsign);
        bbsb[j].flags = UINT32_C(1) << (31 - value);
    }
    for (; j < nbbs; ++j) {
        bbsb[j].flags = 0;
        bbsb[j].callsign[0] = '\0';
    }
    ++fwdgen;
    return 0;
}
