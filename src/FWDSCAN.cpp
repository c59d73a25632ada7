// Tallies the message in hdr for the BBSes it is meant for.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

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

// The forwarding list as the tally needs it: its categories in byte order,
// each with the table slots of its rules (for bulletins) and the first of
// its rules in list order whose BBS is in the table (for personal
// messages). Rebuilt whenever the list or the call signs of the table have
// changed since.
struct catent {
    char cat[7];
    std::uint32_t best;         // list position of that first rule, or none
    int bestslot;
    std::uint32_t first, count; // its slots in catindex::slots
};

constexpr std::uint32_t none = UINT32_MAX;

struct catindex {
    std::vector<catent> cats;
    std::vector<std::uint8_t> slots;
    unsigned long gen = 0;
    const mfwd *head = nullptr;
    char calls[nbbs][7] = {};
    bool built = false;

    bool current() const
    {
        if (!built || gen != fwdgen || head != mfwd_head)
            return false;
        for (int j = 0; j < nbbs; ++j)
            if (std::memcmp(calls[j], bbsb[j].callsign, 7) != 0)
                return false;
        return true;
    }

    void build()
    {
        built = false;
        cats.clear();
        slots.clear();
        struct rule {
            const char *cat;
            std::uint32_t pos;
            int slot;
        };
        std::vector<rule> rules;
        const char *lastcall = nullptr;
        int lastslot = -1;
        std::uint32_t pos = 0;
        for (const mfwd *p = mfwd_head; p != nullptr; p = p->link, ++pos) {
            // The list is sorted by call sign: one table search per BBS.
            if (lastcall == nullptr || std::strcmp(lastcall, p->bbscall) != 0) {
                struct bbsb *b = findbbs(p->bbscall);
                lastslot = b == nullptr ? -1 : static_cast<int>(b - bbsb);
                lastcall = p->bbscall;
            }
            rules.push_back({p->msgcat, pos, lastslot});
        }
        std::sort(rules.begin(), rules.end(), [](const rule &a, const rule &b) {
            int c = std::strcmp(a.cat, b.cat);
            return c < 0 || (c == 0 && a.pos < b.pos);
        });
        for (std::size_t i = 0; i < rules.size();) {
            catent e{};
            std::memcpy(e.cat, rules[i].cat, 7);
            e.best = none;
            e.bestslot = -1;
            e.first = static_cast<std::uint32_t>(slots.size());
            for (; i < rules.size() && std::strcmp(rules[i].cat, e.cat) == 0; ++i) {
                if (rules[i].slot < 0)
                    continue;
                if (e.best == none) {
                    e.best = rules[i].pos;
                    e.bestslot = rules[i].slot;
                }
                slots.push_back(static_cast<std::uint8_t>(rules[i].slot));
            }
            e.count = static_cast<std::uint32_t>(slots.size()) - e.first;
            cats.push_back(e);
        }
        gen = fwdgen;
        head = mfwd_head;
        for (int j = 0; j < nbbs; ++j)
            std::memcpy(calls[j], bbsb[j].callsign, 7);
        built = true;
    }

    using iter = std::vector<catent>::const_iterator;

    // The categories that begin with the first n bytes of p.
    std::pair<iter, iter> prefixed(const char *p, std::size_t n) const
    {
        auto lo = std::partition_point(cats.begin(), cats.end(), [&](const catent &e) {
            return std::strncmp(e.cat, p, n) < 0;
        });
        auto hi = std::partition_point(lo, cats.end(), [&](const catent &e) {
            return std::strncmp(e.cat, p, n) == 0;
        });
        return {lo, hi};
    }

    // Calls f for every category that matches the field f by the wildcard
    // rule, each once. A category matches at the first position where it
    // and the field differ, if both go on there and one holds "*"; so for
    // each position i of the field the matching categories share its first
    // i bytes:
    //  - field[i] is not "*": the categories with "*" at i;
    //  - field[i] is "*": those going on at i with anything but "*";
    // and besides these the category equal to the field.
    template <typename F> void matches(const char *field, F f) const
    {
        std::size_t len = std::strlen(field);
        char key[8] = {};
        std::memcpy(key, field, len);
        for (auto [lo, hi] = prefixed(key, len + 1); lo != hi; ++lo)
            f(*lo);
        for (std::size_t i = 0; i < len; ++i) {
            char saved = key[i];
            key[i] = '*';
            auto [slo, shi] = prefixed(key, i + 1);
            if (field[i] != '*') {
                for (; slo != shi; ++slo)
                    f(*slo);
            } else {
                auto [lo, hi] = prefixed(key, i);
                if (lo != hi && lo->cat[i] == '\0')
                    ++lo;
                for (; lo != slo; ++lo)
                    f(*lo);
                for (; shi != hi; ++shi)
                    f(*shi);
            }
            key[i] = saved;
        }
    }
};

catindex catidx;

// The tally the way the rules read: every rule tried for every field.
// Used where the index cannot be built for want of memory.
void walkscan(const field (&dest)[ndest])
{
    int hit = 0;
    for (int d = 0; d < ndest && dest[d][0] != '\0' && hit == 0; ++d) {
        for (mfwd_curr = mfwd_head; mfwd_curr != nullptr; mfwd_curr = mfwd_curr->link) {
            if (compare(dest[d], mfwd_curr->msgcat) != 0)
                continue;
            ++hit;
            struct bbsb *b = findbbs(mfwd_curr->bbscall);
            if (b != nullptr && tally(hdr, *b))
                return;
        }
    }
}

} // namespace

// The first field that matches any rule decides; a bulletin counts for every
// matching rule of that field, a personal message for the first matching
// rule, in list order, whose BBS is in the table.
int fwdscan()
{
    field dest[ndest];
    destinations(hdr, dest);

    if (!catidx.current()) {
        try {
            catidx.build();
        } catch (const std::bad_alloc &) {
            walkscan(dest);
            return 0;
        }
    }

    bool bulletin = istype(hdr, "B#") || istype(hdr, "B$");
    for (int d = 0; d < ndest && dest[d][0] != '\0'; ++d) {
        bool hit = false;
        std::uint32_t best = none;
        int bestslot = -1;
        catidx.matches(dest[d], [&](const catent &e) {
            hit = true;
            if (bulletin) {
                for (std::uint32_t k = 0; k < e.count; ++k)
                    tally(hdr, bbsb[catidx.slots[e.first + k]]);
            } else if (e.best < best) {
                best = e.best;
                bestslot = e.bestslot;
            }
        });
        if (hit) {
            if (bestslot >= 0)
                tally(hdr, bbsb[bestslot]);
            break;
        }
    }
    return 0;
}
