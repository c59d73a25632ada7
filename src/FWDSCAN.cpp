// Tallies the message in hdr for the BBSes it is meant for.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "records.h"

namespace {

constexpr int ndest = 7;
using field = char[7];

// The destination fields, as keys (fwdkey of the field): the addressee of a
// personal message, then the parts of the @BBS field between its dots. A
// part longer than 6 characters keeps its first 6; a field with no NUL ends
// where the field ends. A key of 0 ends the fields.
void destinations(const mdef &m, std::uint64_t (&dest)[ndest])
{
    int d = 0;
    if (m.mmsgtype[0] == 'P') {
        unsigned char to[sizeof m.mmsgto + 8] = {};
        std::memcpy(to, m.mmsgto, sizeof m.mmsgto);
        dest[d++] = fwdkeyat(to, strnlen(m.mmsgto, 6));
    }

    // The field with a NUL after it, and room to read 8 bytes anywhere.
    unsigned char at[sizeof m.mmsgatbbs + 1 + 8] = {};
    std::memcpy(at, m.mmsgatbbs, sizeof m.mmsgatbbs);
    const unsigned char *p = at;
    bool first = true;
    while (d < ndest) {
        while (*p == '.')
            ++p;
        if (*p == '\0')
            break;
        const unsigned char *part = p;
        while (*p != '\0' && *p != '.')
            ++p;
        // A first part that begins with a space names no destination.
        dest[d++] = first && *part == ' ' ? 0 : fwdkeyat(part, std::min<std::size_t>(p - part, 6));
        first = false;
    }
    for (; d < ndest; ++d)
        dest[d] = 0;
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

// The forwarding list as the tally needs it, kept small, since on a hub
// station its memory costs more than its computing. One word per rule: the
// category in the top six bytes, then the rank of its BBS among the call
// signs of the table (or notfound) and the BBS's slot. The words are sorted
// by category; the rank tells which of a category's rules comes first in
// the list. Rebuilt whenever the list or the call signs of the table have
// changed since.
constexpr unsigned notfound = 0xFF;

// The list as fwdsort last made it, in the index's order (fwdloaded).
struct {
    std::vector<std::uint64_t> rules, calls;
    unsigned long gen = 0;
    bool valid = false;
} loaded;

struct catindex {
    std::vector<std::uint64_t> rules;
    std::uint32_t byfirst[257];         // the rules from byfirst[b] on begin with b or more
    // For each p without "*" such that some categories begin with p + "*":
    // fwdkey(p), ascending, and the first rule of those categories.
    std::vector<std::uint64_t> starkeys;
    std::vector<std::uint32_t> starfirst;
    // Bit i of starlens[b]: some such p of i bytes begins with b; bit 0 of
    // starlens[0]: p is empty.
    std::uint8_t starlens[256];
    unsigned long gen = 0;
    const mfwd *head = nullptr;
    bool built = false;

    bool current() const { return built && gen == fwdgen && head == mfwd_head; }

    void build()
    {
        built = false;
        starkeys.clear();
        starfirst.clear();

        // The rank of each slot's call sign among those of the table.
        int ntable = 0;
        while (ntable < nbbs && bbsb[ntable].callsign[0] != '\0')
            ++ntable;
        unsigned rank[nbbs];
        for (int j = 0; j < ntable; ++j) {
            rank[j] = 0;
            for (int i = 0; i < ntable; ++i)
                if (std::strcmp(bbsb[i].callsign, bbsb[j].callsign) < 0)
                    ++rank[j];
        }
        auto who = [&rank](const char *call) {
            struct bbsb *b = findbbs(call);
            auto slot = static_cast<unsigned>(b - bbsb);
            return b == nullptr ? std::uint64_t{notfound} << 8 : std::uint64_t{rank[slot]} << 8 | slot;
        };

        if (loaded.valid && loaded.gen == fwdgen) {
            // The list as fwdsort has just made it: its words are sorted by
            // category already.
            std::vector<std::uint64_t> whos(loaded.calls.size());
            for (std::size_t c = 0; c < whos.size(); ++c) {
                char call[7];
                fwdunkey(loaded.calls[c], call);
                whos[c] = who(call);
            }
            rules = std::move(loaded.rules);
            for (std::uint64_t &r : rules)
                r = catof(r) | whos[r & 0xFFFF];
        } else {
            // In list order the rules of one call sign come together.
            std::size_t n = 0;
            for (const mfwd *p = mfwd_head; p != nullptr; p = p->link)
                ++n;
            rules.clear();
            rules.reserve(n);
            std::unique_ptr<std::uint64_t[]> scratch(new std::uint64_t[n]);
            const char *lastcall = nullptr;
            std::uint64_t w = 0;
            for (const mfwd *p = mfwd_head; p != nullptr; p = p->link) {
                if (lastcall == nullptr || std::memcmp(lastcall, p->bbscall, 7) != 0) {
                    w = who(p->bbscall);
                    lastcall = p->bbscall;
                }
                rules.push_back(fwdkey(p->msgcat) | w);
            }
            fwdkeysort(rules.data(), scratch.get(), rules.size());
        }
        loaded = {};

        std::vector<std::pair<std::uint64_t, std::uint32_t>> stars;
        for (std::size_t r = 0; r < rules.size(); ++r) {
            if (r > 0 && catof(rules[r]) == catof(rules[r - 1]))
                continue;
            int star = firststar(rules[r]);
            std::uint64_t p = rules[r] & highbytes(star);
            if (star >= 0 && (stars.empty() || stars.back().first != p))
                stars.emplace_back(p, static_cast<std::uint32_t>(r));
        }
        std::sort(stars.begin(), stars.end());
        starkeys.reserve(stars.size());
        starfirst.reserve(stars.size());
        std::memset(starlens, 0, sizeof starlens);
        for (const auto &[key, first] : stars) {
            starkeys.push_back(key);
            starfirst.push_back(first);
            int n = 0;
            while (n < 6 && byteat(key, n) != 0)
                ++n;
            starlens[byteat(key, 0)] |= static_cast<std::uint8_t>(1u << n);
        }

        std::size_t r = 0;
        for (unsigned b = 0; b < 256; ++b) {
            while (r < rules.size() && byteat(rules[r], 0) < static_cast<int>(b))
                ++r;
            byfirst[b] = static_cast<std::uint32_t>(r);
        }
        byfirst[256] = static_cast<std::uint32_t>(rules.size());

        gen = fwdgen;
        head = mfwd_head;
        built = true;
    }

    static std::uint64_t catof(std::uint64_t rule) { return rule & ~UINT64_C(0xFFFF); }
    static unsigned rankof(std::uint64_t rule) { return (rule >> 8) & 0xFF; }
    static unsigned slotof(std::uint64_t rule) { return rule & 0xFF; }

    // The mask of the first n bytes of a key.
    static std::uint64_t highbytes(int n) { return n <= 0 ? 0 : ~UINT64_C(0) << (64 - 8 * n); }
    static int byteat(std::uint64_t k, int i) { return static_cast<int>((k >> (56 - 8 * i)) & 0xFF); }
    static std::uint64_t starat(int i) { return static_cast<std::uint64_t>('*') << (56 - 8 * i); }

    // The place of the first "*" of a category, or -1. A byte of
    // k ^ "******" is zero where k holds "*"; the high bit of each byte of
    // y tells which, with no borrow from one byte into the next.
    static int firststar(std::uint64_t k)
    {
        constexpr std::uint64_t stars = UINT64_C(0x2A2A2A2A2A2A0000), low7 = UINT64_C(0x7F7F7F7F7F7F7F7F);
        std::uint64_t x = (k & ~UINT64_C(0xFFFF)) ^ stars;
        std::uint64_t y = ~(((x & low7) + low7) | x | low7) & ~UINT64_C(0xFFFF);
        return y == 0 ? -1 : std::countl_zero(y) / 8;
    }

    // std::lower_bound, with a conditional move for each halving instead of
    // a branch that is mispredicted half the time.
    using iter = std::vector<std::uint64_t>::const_iterator;
    static iter lowerbound(iter first, iter last, std::uint64_t k)
    {
        auto n = last - first;
        if (n == 0)
            return first;
        while (n > 1) {
            auto half = n / 2;
            first = first[half] < k ? first + half : first;
            n -= half;
        }
        return first + (*first < k);
    }

    // The rules [lo, hi) whose categories begin with the first n bytes of k.
    std::pair<std::size_t, std::size_t> prefixed(std::uint64_t k, int n) const
    {
        if (n == 0)
            return {0, rules.size()};
        std::uint64_t low = k & highbytes(n), high = low | ~highbytes(n);
        int b = byteat(k, 0);
        auto first = rules.begin() + byfirst[b], last = rules.begin() + byfirst[b + 1];
        auto lo = std::lower_bound(first, last, low);
        auto hi = std::upper_bound(lo, last, high);
        return {static_cast<std::size_t>(lo - rules.begin()), static_cast<std::size_t>(hi - rules.begin())};
    }

    // Calls f(lo, hi) for ranges of rules that together hold every rule
    // whose category matches the field by the wildcard rule, each once. A
    // category matches at the first position where it and the field
    // differ, if both go on there and one holds "*"; so for each position i
    // of the field the matching categories share its first i bytes and
    //  - field[i] is not "*": hold "*" at i;
    //  - field[i] is "*": go on at i with anything but "*";
    // and besides these the category equal to the field matches.
    template <typename F> void matches(std::uint64_t k, F visit) const
    {
        // A field holds no NUL before its end.
        int len = k == 0 ? 0 : (63 - std::countr_zero(k)) / 8 + 1;
        // The rules of one category are few: the end of its run is found
        // by looking.
        auto last = rules.begin() + byfirst[byteat(k, 0) + 1];
        auto elo = lowerbound(rules.begin() + byfirst[byteat(k, 0)], last, k), ehi = elo;
        while (ehi != last && catof(*ehi) == k)
            ++ehi;
        if (elo != ehi)
            visit(static_cast<std::size_t>(elo - rules.begin()), static_cast<std::size_t>(ehi - rules.begin()));
        if (firststar(k) < 0) {
            // The common case: the categories "p*..." for each p that
            // begins the field.
            unsigned lens = (starlens[byteat(k, 0)] & ~1u) | (starlens[0] & 1u);
            for (int i = 0; i < len && lens >> i != 0; ++i) {
                if ((lens >> i & 1) == 0)
                    continue;
                std::uint64_t p = k & highbytes(i), starred = p | starat(i);
                auto s = std::lower_bound(starkeys.begin(), starkeys.end(), p);
                if (s == starkeys.end() || *s != p)
                    continue;
                std::size_t lo = starfirst[static_cast<std::size_t>(s - starkeys.begin())], hi = lo;
                while (hi < rules.size() && (rules[hi] & highbytes(i + 1)) == starred)
                    ++hi;
                visit(lo, hi);
            }
            return;
        }
        for (int i = 0; i < len; ++i) {
            auto [slo, shi] = prefixed((k & highbytes(i)) | starat(i), i + 1);
            if (byteat(k, i) != '*') {
                if (slo != shi)
                    visit(slo, shi);
                continue;
            }
            auto [lo, hi] = prefixed(k, i);
            while (lo != hi && byteat(rules[lo], i) == 0)
                ++lo;   // the category equal to the first i bytes
            if (lo != slo)
                visit(lo, slo);
            if (shi != hi)
                visit(shi, hi);
        }
    }
};

catindex catidx;

// The tally the way the rules read: every rule tried for every field.
// Used where the index cannot be built for want of memory.
void walkscan(const std::uint64_t (&dest)[ndest])
{
    int hit = 0;
    for (int d = 0; d < ndest && dest[d] != 0 && hit == 0; ++d) {
        field f;
        fwdunkey(dest[d], f);
        for (mfwd_curr = mfwd_head; mfwd_curr != nullptr; mfwd_curr = mfwd_curr->link) {
            if (compare(f, mfwd_curr->msgcat) != 0)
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
    std::uint64_t dest[ndest];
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
    for (int d = 0; d < ndest && dest[d] != 0; ++d) {
        bool hit = false;
        unsigned best = notfound, bestslot = 0;
        catidx.matches(dest[d], [&](std::size_t lo, std::size_t hi) {
            hit = true;
            for (std::size_t r = lo; r < hi; ++r) {
                std::uint64_t rule = catidx.rules[r];
                if (catindex::rankof(rule) == notfound)
                    continue;
                if (bulletin)
                    tally(hdr, bbsb[catindex::slotof(rule)]);
                else if (catindex::rankof(rule) < best) {
                    best = catindex::rankof(rule);
                    bestslot = catindex::slotof(rule);
                }
            }
        });
        if (hit) {
            if (best != notfound)
                tally(hdr, bbsb[bestslot]);
            break;
        }
    }
    return 0;
}

void fwdloaded(std::vector<std::uint64_t> &&rules, std::vector<std::uint64_t> &&calls)
{
    loaded.rules = std::move(rules);
    loaded.calls = std::move(calls);
    loaded.gen = fwdgen;
    loaded.valid = true;
}
