// Tallies the message in hdr for the BBSes it is meant for.
#include <cstring>

#include "records.h"

namespace {

constexpr int ndest = 7;
using field = char[7];

// Copies at most 6 characters of s, ending at a NUL or at end.
void setfield(field &f, const char *s, const char *end)
{
    int i = 0;
    for (; i < 6 && s + i < end && s[i] != '\0'; ++i)
        f[i] = s[i];
    f[i] = '\0';
}

// The destination fields: the addressee of a personal message, then the
// parts of the @BBS field between its dots. A part longer than 6 characters
// keeps its first 6; a field with no NUL ends where the field ends.
void destinations(const mdef &m, field (&dest)[ndest])
{
    int d = 0;
    if (m.mmsgtype[0] == 'P')
        setfield(dest[d++], m.mmsgto, m.mmsgto + sizeof m.mmsgto);

    const char *p = m.mmsgatbbs, *end = m.mmsgatbbs + sizeof m.mmsgatbbs;
    bool first = true;
    while (d < ndest) {
        while (p < end && *p == '.')
            ++p;
        if (p == end || *p == '\0')
            break;
        const char *part = p;
        while (p < end && *p != '\0' && *p != '.')
            ++p;
        setfield(dest[d], part, p);
        // A first part that begins with a space names no destination.
        if (first && dest[d][0] == ' ')
            dest[d][0] = '\0';
        first = false;
        ++d;
    }
    for (; d < ndest; ++d)
        dest[d][0] = '\0';
}

bool istype(const mdef &m, const char (&code)[3])
{
    return std::memcmp(m.mmsgtype, code, 3) == 0;
}

struct bbsb *findbbs(const char *call)
{
    for (int j = 0; j < nbbs && bbsb[j].callsign[0] != '\0'; ++j)
        if (std::strcmp(bbsb[j].callsign, call) == 0)
            return &bbsb[j];
    return nullptr;
}

// Adds the message to the BBS; true when the tally of the message ends.
bool tally(const mdef &m, struct bbsb &b)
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
        return true;
    } else if (istype(m, "PF")) {
        ++b.pf;
        b.pf_bytes += size;
        return true;
    } else if (istype(m, "PN")) {
        ++b.upn;
        b.upn_bytes += size;
        return true;
    }
    return false;
}

} // namespace

// The first field that matches any rule decides; a bulletin counts for every
// matching rule of that field, a personal message for the first matching
// rule whose BBS is in the table.
int fwdscan()
{
    field dest[ndest];
    destinations(hdr, dest);
    int hit = 0;
    for (int d = 0; d < ndest && dest[d][0] != '\0' && hit == 0; ++d) {
        for (mfwd_curr = mfwd_head; mfwd_curr != nullptr; mfwd_curr = mfwd_curr->link) {
            if (compare(dest[d], mfwd_curr->msgcat) != 0)
                continue;
            ++hit;
            struct bbsb *b = findbbs(mfwd_curr->bbscall);
            if (b != nullptr && tally(hdr, *b))
                return 0;
        }
    }
    return 0;
}
