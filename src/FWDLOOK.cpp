#include "FWDLOOK.h"

#include <algorithm>
#include <cstring>

#include "fwdmem.h"

fwdlookup fwdlook;

namespace {

// Counts the lookups made, so that each has a number of its own.
std::uint64_t lookups;

} // namespace

fwdnames looknames()
{
    fwdnames t;
    for (int j = 0, n = bbsused(); j < n; ++j) {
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

namespace {

// Whether any byte of the category is "*": the zero byte of the category
// xor "*" in every byte. Its two bytes above the category stay "*".
bool starred(fwdword w)
{
    return bytesbelow(wordcat(w) ^ '*' * UINT64_C(0x0101010101010101), 1) != 0;
}

// The rows of counts and the first words of each character of t, whose
// words are set. False for want of memory.
bool maketable(fwdtable &t)
{
    std::size_t rows = t.n / fwdblock + 1;
    auto *before = fwdnew<std::size_t[nslots]>(rows);
    if (before == nullptr)
        return false;
    std::size_t run[nslots] = {};
    for (std::size_t i = 0; i < t.n; ++i) {
        if (i % fwdblock == 0)
            std::copy(run, run + nslots, before[i / fwdblock]);
        ++run[t.slot[wordcall(t.words[i])]];
    }
    if (t.n % fwdblock == 0)
        std::copy(run, run + nslots, before[rows - 1]);
    t.before = before;
    std::size_t i = 0;
    for (unsigned c = 0; c < 256; ++c) {
        while (i < t.n && wordcat(t.words[i]) >> 8 * (fieldmax - 1) < c)
            ++i;
        t.first[c] = i;
    }
    t.first[256] = t.n;
    return true;
}

void tablefree(fwdtable &t)
{
    fwdmem_release(const_cast<fwdword *>(t.words));
    fwdmem_release(const_cast<std::size_t(*)[nslots]>(t.before));
}

// The run of the words [lo, hi) of t whose categories' first m characters
// are those of the key cat.
fwdrun prefixrun(const fwdtable &t, std::size_t lo, std::size_t hi, std::uint64_t cat, int m)
{
    int below = callbits + 8 * (fieldmax - m);
    auto r = std::equal_range(t.words + lo, t.words + hi, makeword(cat, 0),
                              [below](fwdword a, fwdword b) { return a >> below < b >> below; });
    return {static_cast<std::size_t>(r.first - t.words), static_cast<std::size_t>(r.second - t.words)};
}

} // namespace

bool lookmake(fwdword *w, std::size_t n, unsigned char *slot, const fwdnames &names)
{
    auto *s = fwdnew<fwdword>(static_cast<std::size_t>(std::count_if(w, w + n, starred)));
    if (s == nullptr)
        return false;
    fwdlookup x;
    std::size_t np = 0, ns = 0;
    for (std::size_t i = 0; i < n; ++i)
        (starred(w[i]) ? s[ns++] : w[np++]) = w[i];
    x.plain = {w, np, slot};
    x.starred = {s, ns, slot};
    x.names = names;
    if (!maketable(x.plain) || !maketable(x.starred)) {
        fwdmem_release(const_cast<std::size_t(*)[nslots]>(x.plain.before));
        fwdmem_release(s);
        return false;
    }
    lookfree();
    fwdlook = x;
    fwdlook.made = ++lookups;
    return true;
}

void lookfree()
{
    // Both tables' slots, which the lookup owns through the first.
    fwdmem_release(const_cast<unsigned char *>(fwdlook.plain.slot));
    tablefree(fwdlook.plain);
    tablefree(fwdlook.starred);
    fwdlook = {};
    fwdlook.made = ++lookups;
}

// The runs of the words of t whose categories match the field f. By the
// wildcard rule (compare), f and a category match where they are equal, or
// where at their first difference, at place i, neither has ended and one
// holds "*". Of the categories that begin with the first i characters of f,
// those with a "*" at i therefore match where f[i] is not "*"; where f[i] is
// "*", those with any character at i but "*" match, those that end at i do
// not, and those with a "*" at i go on like f to place i + 1. At the end of
// f, the category equal to it matches. The words are sorted by category,
// so each of these sets is a run of them, found by binary search within the
// run of the categories that begin with the first i characters of f: at
// most two for each place and one at the end.
int lookruns(const fwdtable &t, const field &f, fwdrun (&out)[fwdmaxruns])
{
    std::uint64_t k = fieldkey(f);
    int len = fieldlen(f);
    int n = 0;
    auto add = [&](fwdrun r) {
        if (r.lo < r.hi)
            out[n++] = r;
    };
    // v: the categories that begin with the first i characters of f; at(c):
    // those of them in [lo, hi) with the character c at i, or with none
    // for c = 0. Those of the first characters are known.
    fwdrun v{0, t.n};
    int i = 0;
    auto at = [&](std::size_t lo, std::size_t hi, unsigned c) {
        if (i == 0)
            return fwdrun{t.first[c], t.first[c + 1]};
        return prefixrun(t, lo, hi, keyhead(k, i) + (std::uint64_t{c} << 8 * (fieldmax - 1 - i)), i + 1);
    };
    for (; i < len && v.lo < v.hi; ++i) {
        fwdrun star = at(v.lo, v.hi, '*');
        if (f[i] == '*') {
            add({at(v.lo, star.lo, 0).hi, star.lo});
            add({star.hi, v.hi});
            v = star;
        } else {
            add(star);
            v = at(v.lo, v.hi, static_cast<unsigned char>(f[i]));
        }
    }
    if (v.lo < v.hi)
        add(prefixrun(t, v.lo, v.hi, k, fieldmax));
    return n;
}

void lookcount(const fwdtable &t, fwdrun r, std::size_t (&per)[nslots])
{
    auto each = [&](std::size_t lo, std::size_t hi) {
        for (; lo < hi; ++lo)
            ++per[t.slot[wordcall(t.words[lo])]];
    };
    // The whole blocks of r, b to c, from the counts before them.
    std::size_t b = (r.lo + fwdblock - 1) / fwdblock, c = r.hi / fwdblock;
    if (b >= c) {
        each(r.lo, r.hi);
        return;
    }
    each(r.lo, b * fwdblock);
    for (int s = 0; s < nslots; ++s)
        per[s] += t.before[c][s] - t.before[b][s];
    each(c * fwdblock, r.hi);
}

namespace {

// lookmatch without its answers kept.
bool match(const fwdlookup &x, const field &f, std::size_t (&per)[nslots])
{
    std::fill(per, per + nslots, 0);
    fwdrun r[fwdmaxruns];
    int n = lookruns(x.starred, f, r), starruns = n;
    for (int i = 0; i < n; ++i)
        lookcount(x.starred, r[i], per);
    // Without a "*" of its own, a field matches only its equal among the
    // categories without one.
    const fwdtable &t = x.plain;
    if (std::memchr(f, '*', static_cast<std::size_t>(fieldlen(f))) != nullptr) {
        n = lookruns(t, f, r);
    } else {
        auto c = static_cast<unsigned char>(f[0]);
        r[0] = prefixrun(t, t.first[c], t.first[c + 1], fieldkey(f), fieldmax);
        n = r[0].lo < r[0].hi ? 1 : 0;
    }
    for (int i = 0; i < n; ++i)
        lookcount(t, r[i], per);
    return starruns + n > 0;
}

// The answers of the fields asked last, in places by their keys.
struct answer {
    std::uint64_t key, made;
    bool any;
    std::size_t per[nslots];
};
constexpr int answerbits = 6;
answer answers[1 << answerbits];

} // namespace

const std::size_t *lookmatch(const fwdlookup &x, const field &f)
{
    std::uint64_t k = fieldkey(f);
    answer &a = answers[keyhash(k, answerbits)];
    if (a.made != x.made || a.key != k) {
        a.key = k;
        a.made = x.made;
        a.any = match(x, f, a.per);
    }
    return a.any ? a.per : nullptr;
}
