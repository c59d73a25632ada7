// Tallies the message in hdr for the BBSes it is meant for.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "FWDLOOK.h"
#include "records.h"

namespace {

constexpr int ndest = 7;

// The destination fields: the addressee of a personal message, then the
// parts of the @BBS field between its dots. A part longer than 6 characters
// keeps its first 6; a field with no NUL ends where the field ends. An empty
// field ends the fields.
void destinations(const mdef &m, field (&dest)[ndest])
{
    int d = 0;
    if (m.mmsgtype[0] == 'P') {
        auto n = static_cast<std::size_t>(fieldlen(m.mmsgto));
        std::memcpy(dest[d], m.mmsgto, n);
        dest[d++][n] = '\0';
    }
    const char *p = m.mmsgatbbs, *end = m.mmsgatbbs + sizeof m.mmsgatbbs;
    bool first = true;
    while (d < ndest) {
        while (p != end && *p == '.')
            ++p;
        if (p == end || *p == '\0')
            break;
        const char *part = p;
        while (p != end && *p != '\0' && *p != '.')
            ++p;
        // A first part that begins with a space names no destination.
        std::size_t n = first && *part == ' ' ? 0 : std::min<std::size_t>(p - part, fieldmax);
        std::memcpy(dest[d], part, n);
        dest[d++][n] = '\0';
        first = false;
    }
    for (; d < ndest; ++d)
        dest[d][0] = '\0';
}

// What a message raises in the table for a BBS that it counts for, by its
// type: a counter and a byte total where the BBS's bit is set in the
// message's mask, and where it is not (none for a "B#" bulletin that has not
// gone there). A bulletin counts once for every rule that matches, any
// other message once; a type of none of these five counts nothing.
struct column {
    std::int64_t bbsb::*count, bbsb::*bytes;
};
struct counting {
    char type[3];
    bool bulletin;
    column forwarded, waiting;
};
constexpr column none = {nullptr, nullptr};
constexpr counting bytype[] = {
    {"B#", true, {&bbsb::bpound, &bbsb::bpound_bytes}, none},
    {"B$", true, {&bbsb::bdollar, &bbsb::bdollar_bytes}, {&bbsb::ubdollar, &bbsb::ubdollar_bytes}},
    {"PY", false, {&bbsb::py, &bbsb::py_bytes}, {&bbsb::py, &bbsb::py_bytes}},
    {"PF", false, {&bbsb::pf, &bbsb::pf_bytes}, {&bbsb::pf, &bbsb::pf_bytes}},
    {"PN", false, {&bbsb::upn, &bbsb::upn_bytes}, {&bbsb::upn, &bbsb::upn_bytes}},
};

// Adds the message to the BBS k times, once for each of k rules.
void tally(const mdef &m, const counting &t, struct bbsb &b, std::size_t k)
{
    const column &c = (m.mmsgbits & b.flags) != 0 ? t.forwarded : t.waiting;
    if (c.count == nullptr)
        return;
    auto n = static_cast<std::int64_t>(k);
    b.*c.count += n;
    b.*c.bytes += n * m.mmsgsize;
}

} // namespace

// The first field that matches any rule decides; a bulletin counts for every
// matching rule of that field, a personal message for the first matching
// rule, in list order, whose BBS is in the table.
int fwdscan()
{
    // The whole type must be one of the codes, its NUL included.
    const counting *t = std::find_if(std::begin(bytype), std::end(bytype), [](const counting &c) {
        return std::memcmp(hdr.mmsgtype, c.type, sizeof c.type) == 0;
    });
    if (t == std::end(bytype))
        return 0;
    field dest[ndest];
    destinations(hdr, dest);
    const fwdlookup &x = fwdlook;
    for (int d = 0; d < ndest && dest[d][0] != '\0'; ++d) {
        const std::size_t *per = lookmatch(x, dest[d]);
        if (per == nullptr)
            continue;
        if (t->bulletin) {
            for (int s = 0; s < nbbs; ++s)
                if (per[s] != 0)
                    tally(hdr, *t, bbsb[s], per[s]);
        } else {
            // The rules of the call sign that sorts first come first.
            for (int j = 0; j < x.names.n; ++j)
                if (per[x.names.slot[j]] != 0) {
                    tally(hdr, *t, bbsb[x.names.slot[j]], 1);
                    break;
                }
        }
        return 0;
    }
    return 0;
}
