#include "FWDLOOK.h"

#include <algorithm>
#include <cstring>

fwdlookup fwdlook;

fwdnames looknames()
{
    fwdnames t;
    for (int j = 0; j < nbbs && bbsb[j].callsign[0] != '\0'; ++j) {
        std::uint64_t k = fieldkey(bbsb[j].callsign);
        if (lookslot(t, k) != noslot)
            continue;
        // Kept ascending by key, the call signs being few.
        int i = t.n++;
        for (; i > 0 && t.key[i - 1] > k; --i) {
            t.key[i] = t.key[i - 1];
            t.slot[i] = t.slot[i - 1];
        }
        t.key[i] = k;
        t.slot[i] = j;
    }
    return t;
}

int lookslot(const fwdnames &t, std::uint64_t call)
{
    const std::uint64_t *k = std::lower_bound(t.key, t.key + t.n, call);
    return k != t.key + t.n && *k == call ? t.slot[k - t.key] : noslot;
}

bool lookmake(fwdentry *e, std::size_t n, const fwdnames &names)
{
    std::size_t rows = n / fwdblock + 1;
    auto *before = fwdnew<std::size_t[nslots]>(rows);
    if (before == nullptr)
        return false;
    std::size_t run[nslots] = {};
    for (std::size_t i = 0; i < n; ++i) {
        if (i % fwdblock == 0)
            std::copy(run, run + nslots, before[i / fwdblock]);
        ++run[entryslot(e[i])];
    }
    if (n % fwdblock == 0)
        std::copy(run, run + nslots, before[rows - 1]);
    lookfree();
    fwdlookup &x = fwdlook;
    x.entries = e;
    x.n = n;
    x.before = before;
    std::size_t i = 0;
    for (unsigned c = 0; c < 256; ++c) {
        while (i < n && entrycat(e[i]) >> 40 < c)
            ++i;
        x.first[c] = i;
    }
    x.first[256] = n;
    x.names = names;
    return true;
}

bool lookfromlist()
{
    std::size_t n = 0;
    for (const mfwd *p = mfwd_head; p != nullptr; p = p->link)
        ++n;
    auto *e = fwdnew<fwdentry>(n);
    if (e == nullptr)
        return false;
    fwdnames t = looknames();
    std::size_t i = 0;
    std::uint64_t call = 0;
    int slot = noslot;
    for (const mfwd *p = mfwd_head; p != nullptr; p = p->link) {
        // The list holds the rules of one call sign together.
        if (i == 0 || fieldkey(p->bbscall) != call) {
            call = fieldkey(p->bbscall);
            slot = lookslot(t, call);
        }
        e[i++] = makeentry(fieldkey(p->msgcat), slot);
    }
    std::sort(e, e + n);
    if (!lookmake(e, n, t)) {
        fwdmem_release(e);
        return false;
    }
    return true;
}

void lookfree()
{
    fwdmem_release(const_cast<fwdentry *>(fwdlook.entries));
    fwdmem_release(const_cast<std::size_t(*)[nslots]>(fwdlook.before));
    fwdlook = {};
}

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
int lookruns(const fwdlookup &x, const char (&f)[7], fwdrun (&out)[fwdmaxruns])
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

void lookcount(const fwdlookup &x, fwdrun r, std::size_t (&per)[nslots])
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

bool lookmatch(const fwdlookup &x, const char (&f)[7], std::size_t (&per)[nslots])
{
    fwdrun r[fwdmaxruns];
    int n = lookruns(x, f, r);
    std::fill(per, per + nslots, 0);
    for (int i = 0; i < n; ++i)
        lookcount(x, r[i], per);
    return n > 0;
}
