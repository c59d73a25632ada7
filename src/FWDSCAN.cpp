// Tallies the message in hdr for the BBSes it is meant for.
#include <algorithm>
#include <cstring>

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

bool istype(const mdef &m, const char (&code)[3])
{
    return std::memcmp(m.mmsgtype, code, 3) == 0;
}

// Whether call sign a holds the field b (up to 6 characters, NUL-padded,
// as keyfield makes it): strncmp(a, b, 6) == 0 without a library call for
// each slot. Most call signs differ at the first character or two, where
// the loop then stops.
bool samecall(const char *a, const field &b)
{
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == '\0')
            break;
    }
    return true;
}

// The first slot of the BBS table, up to its first empty call sign, that
// holds the call sign of this key; null if none does.
struct bbsb *findbbs(std::uint64_t call)
{
    field c;
    keyfield(call, c);
    for (int j = 0; j < nbbs && bbsb[j].callsign[0] != '\0'; ++j)
        if (samecall(bbsb[j].callsign, c))
            return &bbsb[j];
    return nullptr;
}

// Adds the message to the BBS.
void tally(const mdef &m, struct bbsb &b)
{
    std::int64_t size = m.mmsgsize;
    bool forwarded = (m.mmsgbits & b.flags) != 0;
    if (istype(m, "B#")) {
        if (forwarded) {
            ++b.bpound;
            b.bpound_bytes += size;
        }
    } else if (istype(m, "B$")) {
        if (forwarded) {
            ++b.bdollar;
            b.bdollar_bytes += size;
        } else {
            ++b.ubdollar;
            b.ubdollar_bytes += size;
        }
    } else if (istype(m, "PY")) {
        ++b.py;
        b.py_bytes += size;
    } else if (istype(m, "PF")) {
        ++b.pf;
        b.pf_bytes += size;
    } else if (istype(m, "PN")) {
        ++b.upn;
        b.upn_bytes += size;
    }
}

// How far the keys that begin with the same n characters reach.
std::uint64_t span(int n) { return std::uint64_t{1} << (48 - 8 * n); }

// Calls visit with each rule that may match the field f and no other rule
// twice; compare decides. The rules are sorted by category, so those whose
// categories begin with some text stand together. By the wildcard rule a
// category matches where it first differs from the field, both going on
// and one holding "*" there. So, for each place i of the field before its
// first "*", the categories that begin with its first i characters and then
// hold a "*" (found by that part in stars); where the field has a "*" at j,
// every category that begins with its first j characters; and else the
// category equal to the field.
template <typename F> void candidates(const field &f, F visit)
{
    const fwdlookup &x = fwdindex;
    const fwdrule *rules = x.rules, *end = rules + x.nrules;
    std::uint64_t k = fieldkey(f);
    int len = static_cast<int>(std::strlen(f));
    int star = static_cast<int>(std::strcspn(f, "*"));
    auto range = [&](const fwdrule *lo, const fwdrule *hi) {
        for (; lo != hi; ++lo)
            visit(*lo);
    };
    auto from = [&](std::uint64_t cat) {
        return std::lower_bound(rules, end, cat, [](const fwdrule &r, std::uint64_t c) { return r.cat < c; });
    };
    for (int i = 0; i < star; ++i) {
        std::uint64_t part = keyhead(k, i);
        const fwdstars *s = std::lower_bound(x.stars, x.stars + x.nstars, part,
                                             [](const fwdstars &a, std::uint64_t p) { return a.part < p; });
        if (s != x.stars + x.nstars && s->part == part)
            range(rules + s->lo, rules + s->hi);
    }
    if (star < len) {
        std::uint64_t part = keyhead(k, star);
        range(from(part), star == 0 ? end : from(part + span(star)));
    } else {
        // The rules of one category are few: the end of their run is found
        // by looking.
        const fwdrule *lo = from(k), *hi = lo;
        while (hi != end && hi->cat == k)
            ++hi;
        range(lo, hi);
    }
}

} // namespace

// The first field that matches any rule decides; a bulletin counts for every
// matching rule of that field, any other message for the first matching
// rule, in list order, whose BBS is in the table.
int fwdscan()
{
    field dest[ndest];
    destinations(hdr, dest);
    bool bulletin = istype(hdr, "B#") || istype(hdr, "B$");
    for (int d = 0; d < ndest && dest[d][0] != '\0'; ++d) {
        bool hit = false;
        const fwdrule *first = nullptr;
        struct bbsb *firstbbs = nullptr;
        candidates(dest[d], [&](const fwdrule &r) {
            field cat;
            keyfield(r.cat, cat);
            if (compare(dest[d], cat) != 0)
                return;
            hit = true;
            struct bbsb *b = findbbs(r.bbs);
            if (b == nullptr)
                return;
            if (bulletin)
                tally(hdr, *b);
            else if (first == nullptr || r.bbs < first->bbs || (r.bbs == first->bbs && r.cat < first->cat)) {
                first = &r;
                firstbbs = b;
            }
        });
        if (hit) {
            if (firstbbs != nullptr)
                tally(hdr, *firstbbs);
            return 0;
        }
    }
    return 0;
}
