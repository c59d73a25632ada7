// Tallies the message in hdr for the BBSes it is meant for.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "records.h"

namespace {

constexpr int ndest = 7;
using field = char[7];

// The destination fields: the addressee of a personal message, then the
// parts of the @BBS field between its dots. A part longer than 6 characters
// keeps its first 6; a field with no NUL ends where the field ends. An empty
// field ends the fields.
void destinations(const mdef &m, field (&dest)[ndest])
{
    int d = 0;
    if (m.mmsgtype[0] == 'P') {
        std::size_t n = strnlen(m.mmsgto, 6);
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
        std::size_t n = first && *part == ' ' ? 0 : std::min<std::size_t>(p - part, 6);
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

// The runs of the entries whose categories match the field f. By the
// wildcard rule (compare), f and a category match where they are equal, or
// where at their first difference, at place i, neither has ended and one
// holds "*". Of the categories that begin with the first i characters of f,
// those with a "*" at i therefore match where f[i] is not "*"; where f[i] is
// "*", those with any character at i but "*" match, those that end at i do
// not, and those with a "*" at i go on like f to place i + 1. At the end of
// f, the category equal to it matches. The entries are sorted by category,
// so each of these sets is a run of them, found by binary search within the
// run of the categories that begin with the first i characters of f: at
// most two for each of the 6 places and one at the end.
int fwdmatches(const fwdlookup &x, const char (&f)[7], fwdrun (&out)[fwdmaxruns])
{
    const fwdentry *e = x.entries;
    std::uint64_t k = fieldkey(f);
    auto len = static_cast<int>(strnlen(f, 6));
    int n = 0;
    auto add = [&](fwdrun r) {
        if (r.lo < r.hi)
            out[n++] = r;
    };
    // The run of the entries [lo, hi) whose categories' first m characters
    // are those of the key cat.
    auto run = [e](std::size_t lo, std::size_t hi, std::uint64_t cat, int m) {
        int below = 56 - 8 * m;
        auto r = std::equal_range(e + lo, e + hi, makeentry(cat, 0),
                                  [below](fwdentry a, fwdentry b) { return a >> below < b >> below; });
        return fwdrun{static_cast<std::size_t>(r.first - e), static_cast<std::size_t>(r.second - e)};
    };
    // w: the categories that begin with the first i characters of f; at(c):
    // those of them in [lo, hi) with the character c at i, or with none
    // for c = 0. Those of the first characters are known.
    fwdrun w{0, x.n};
    int i = 0;
    auto at = [&](std::size_t lo, std::size_t hi, unsigned c) {
        if (i == 0)
            return fwdrun{x.first[c], x.first[c + 1]};
        return run(lo, hi, keyhead(k, i) + (std::uint64_t{c} << (40 - 8 * i)), i + 1);
    };
    for (; i < len && w.lo < w.hi; ++i) {
        fwdrun star = at(w.lo, w.hi, '*');
        if (f[i] == '*') {
            add({at(w.lo, star.lo, 0).hi, star.lo});
            add({star.hi, w.hi});
            w = star;
        } else {
            add(star);
            w = at(w.lo, w.hi, static_cast<unsigned char>(f[i]));
        }
    }
    if (w.lo < w.hi)
        add(run(w.lo, w.hi, k, 6));
    return n;
}

void fwdcount(const fwdlookup &x, fwdrun r, std::size_t (&per)[nslots])
{
    auto each = [&](std::size_t lo, std::size_t hi) {
        for (; lo < hi; ++lo)
            ++per[entryslot(x.entries[lo])];
    };
    // The whole blocks of r, b to c, from the counts before them.
    std::size_t b = (r.lo + fwdblock - 1) / fwdblock, c = r.hi / fwdblock;
    if (b >= c) {
        each(r.lo, r.hi);
        return;
    }
    each(r.lo, b * fwdblock);
    for (int s = 0; s < nslots; ++s)
        per[s] += x.before[c][s] - x.before[b][s];
    each(c * fwdblock, r.hi);
}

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
    const fwdlookup &x = fwdindex;
    for (int d = 0; d < ndest && dest[d][0] != '\0'; ++d) {
        fwdrun r[fwdmaxruns];
        int n = fwdmatches(x, dest[d], r);
        if (n == 0)
            continue;
        std::size_t per[nslots] = {};
        for (int i = 0; i < n; ++i)
            fwdcount(x, r[i], per);
        if (t->bulletin) {
            for (int s = 0; s < nbbs; ++s)
                if (per[s] != 0)
                    tally(hdr, *t, bbsb[s], per[s]);
        } else {
            // The rules of the call sign that sorts first come first.
            for (int j = 0; j < x.nnamed; ++j)
                if (per[x.byname[j]] != 0) {
                    tally(hdr, *t, bbsb[x.byname[j]], 1);
                    break;
                }
        }
        return 0;
    }
    return 0;
}
