// The forwarding list: strictly ascending by (bbscall, msgcat) in unsigned
// byte order, a prefix before its extensions, no pair twice; and the tally's
// lookup of it (FWDLOOK), made anew whenever the list changes.
//
// fwdins adds one rule in its place. A whole forwarding file goes through
// fwdadd and fwdsort instead, since a hub station has tens of thousands of
// rules and a walk from the head for each would grow with their square: its
// rules are taken as keys, sorted once, and laid out as the list's nodes in
// one allocation, in list order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "FWDLOOK.h"
#include "messages.h"
#include "output.h"
#include "records.h"

mfwd *mfwd_head;
mfwd *mfwd_curr;
void *(*fwdmem_alloc)(std::size_t) = std::malloc;
void (*fwdmem_release)(void *) = std::free;

namespace {

// A rule as the loader holds it: the key of its category, and the key of
// its call sign, or while the rules are sorted the rank of the call sign
// among theirs (rank, unrank).
struct fwdrule {
    union {
        std::uint64_t bbs;
        std::uint64_t rank;
    };
    std::uint64_t cat;
};

// The radix sort's counts, 12 KB: in static storage, so that the run needs
// little stack.
std::size_t counts[6][257];

// Sorts r[0, n) stably by the key that field picks from each rule, byte by
// byte from the lowest (a radix sort), the keys being below 256 to the power
// width; scratch has room for n rules. A byte that is the same in every
// rule takes no pass.
template <std::uint64_t fwdrule::*field> void radixsort(fwdrule *r, fwdrule *scratch, std::size_t n, int width = 6)
{
    if (n == 0)
        return;
    std::memset(counts, 0, sizeof counts);
    for (std::size_t i = 0; i < n; ++i)
        for (int b = 0; b < width; ++b)
            ++counts[b][(r[i].*field >> 8 * b & 0xFF) + 1];
    fwdrule *from = r, *to = scratch;
    for (int b = 0; b < width; ++b) {
        std::size_t *pos = counts[b];
        if (pos[(from[0].*field >> 8 * b & 0xFF) + 1] == n)
            continue;   // the same in every rule
        for (int v = 0; v < 256; ++v)
            pos[v + 1] += pos[v];
        for (std::size_t i = 0; i < n; ++i)
            to[pos[from[i].*field >> 8 * b & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != r)
        std::memcpy(r, from, n * sizeof *r);
}

// Puts the distinct call signs of r[0, n), ascending, into calls, m of
// them, and gives each rule the rank of its call sign among them in place
// of the key: a station has few neighbours, so the call signs then take one
// pass of the radix sort instead of six. The rules of one header come one
// after another, and each run of them is looked up once. False for want of
// memory, calls then null.
bool rank(fwdrule *r, std::size_t n, std::uint64_t *&calls, std::size_t &m)
{
    std::size_t runs = 0;
    for (std::size_t i = 0; i < n; ++i)
        runs += i == 0 || r[i].bbs != r[i - 1].bbs;
    calls = fwdnew<std::uint64_t>(runs);
    if (calls == nullptr)
        return false;
    m = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || r[i].bbs != r[i - 1].bbs)
            calls[m++] = r[i].bbs;
    std::sort(calls, calls + m);
    m = static_cast<std::size_t>(std::unique(calls, calls + m) - calls);
    std::uint64_t call = 0, at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || r[i].bbs != call) {
            call = r[i].bbs;
            at = static_cast<std::uint64_t>(std::lower_bound(calls, calls + m, call) - calls);
        }
        r[i].rank = at;
    }
    return true;
}

void unrank(fwdrule *r, std::size_t n, const std::uint64_t *calls)
{
    for (std::size_t i = 0; i < n; ++i)
        r[i].bbs = calls[r[i].rank];
}

// The orders of sortunique: the lookup's, by category and then call sign,
// and the list's, by call sign and then category.
enum class order { lookup, list };

// Sorts r[0, n) in order o and drops the duplicates; n becomes the number
// left. The rules come back ranked (rank); the caller releases calls.
// False for want of memory.
bool sortunique(fwdrule *r, fwdrule *scratch, std::size_t &n, std::uint64_t *&calls, std::size_t &m, order o)
{
    if (!rank(r, n, calls, m))
        return false;
    // The bytes that the highest rank needs.
    int width = 1;
    while (width < 6 && (m > 0 ? m - 1 : 0) >> 8 * width != 0)
        ++width;
    if (o == order::lookup) {
        radixsort<&fwdrule::rank>(r, scratch, n, width);
        radixsort<&fwdrule::cat>(r, scratch, n);
    } else {
        radixsort<&fwdrule::cat>(r, scratch, n);
        radixsort<&fwdrule::rank>(r, scratch, n, width);
    }
    auto same = [](const fwdrule &a, const fwdrule &b) { return a.rank == b.rank && a.cat == b.cat; };
    n = static_cast<std::size_t>(std::unique(r, r + n, same) - r);
    return true;
}

// The rules taken by fwdadd, and as much room again for sorting them. A
// full buffer is rid of its duplicates before it grows, so that its size
// follows the distinct rules, not the lines of the file: the rules taken
// since the last time are sorted and merged with the sorted ones before
// them, the first nsorted. It starts with room for a hub's rules: pages not
// written to cost nothing.
fwdrule *taken;
std::size_t ntaken, nsorted, room;

// The nodes that fwdsort laid out together: size of them, live of them
// still in the list; their memory goes with the last.
mfwd *laid;
std::size_t size, live;

void oom() { zprint(msg_oom); }

// Room for n rules, the rules taken so far in it. False for want of memory.
bool grow(std::size_t n)
{
    fwdrule *p = n <= SIZE_MAX / 2 ? fwdnew<fwdrule>(2 * n) : nullptr;
    if (p == nullptr)
        return false;
    if (ntaken > 0)
        std::memcpy(p, taken, ntaken * sizeof *p);
    fwdmem_release(taken);
    taken = p;
    room = n;
    return true;
}

// Sorts the rules taken since the last time, in list order, and merges them
// with those before them, rid of duplicates. False for want of memory.
bool compact()
{
    std::uint64_t *calls = nullptr;
    std::size_t m = 0, n = ntaken - nsorted;
    fwdrule *tail = taken + nsorted, *scratch = taken + room;
    // In list order, the rules kept stand in one run per call sign, which
    // rank then looks up once each.
    bool sorted = sortunique(tail, scratch, n, calls, m, order::list);
    if (sorted) {
        unrank(tail, n, calls);
        auto before = [](const fwdrule &a, const fwdrule &b) {
            return a.bbs < b.bbs || (a.bbs == b.bbs && a.cat < b.cat);
        };
        auto same = [](const fwdrule &a, const fwdrule &b) { return a.bbs == b.bbs && a.cat == b.cat; };
        fwdrule *end = std::merge(taken, tail, tail, tail + n, scratch, before);
        ntaken = nsorted = static_cast<std::size_t>(std::unique(scratch, end, same) - scratch);
        std::copy(scratch, scratch + ntaken, taken);
    }
    fwdmem_release(calls);
    return sorted;
}

// Room for one rule more: the first rule finds no buffer yet; a full one is
// compacted, and grows where that leaves it more than half full. False for
// want of memory.
bool makeroom()
{
    if (room == 0)
        return grow(fwdfirstroom);
    return compact() && (ntaken <= room / 2 || grow(2 * room));
}

// Takes one rule. False for want of memory.
bool take(std::uint64_t bbs, std::uint64_t cat)
{
    if (ntaken == room && !makeroom())
        return false;
    fwdrule &r = taken[ntaken++];
    r.bbs = bbs;
    r.cat = cat;
    return true;
}

// The n rules of r, sorted in the lookup's order and ranked, laid out in
// nodes in list order: those of each call sign, in the order of their
// categories. False for want of memory.
bool layout(mfwd *nodes, const fwdrule *r, std::size_t n, const std::uint64_t *calls, std::size_t m)
{
    auto *at = fwdnew<std::size_t>(m + 1);
    if (at == nullptr)
        return false;
    // The nodes of rank c from at[c] on.
    std::fill(at, at + m + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++at[r[i].rank + 1];
    for (std::size_t c = 0; c < m; ++c)
        at[c + 1] += at[c];
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t q = at[r[i].rank]++;
        mfwd *node = ::new (static_cast<void *>(&nodes[q])) mfwd;
        keyfield(r[i].cat, node->msgcat);
        node->link = q + 1 < n ? &nodes[q + 1] : nullptr;
    }
    // at[c] is now where the nodes of rank c end.
    for (std::size_t c = 0, q = 0; c < m; ++c) {
        char call[7];
        keyfield(calls[c], call);
        for (; q < at[c]; ++q)
            std::memcpy(nodes[q].bbscall, call, sizeof call);
    }
    fwdmem_release(at);
    return true;
}

// Turns the n rules taken, sorted in the lookup's order and ranked, into the
// lookup's entries, each with the slot of its call sign among the names t,
// found once per call sign. They are written over the rules, whose pages
// have been written already: entry i takes the first half of rule i / 2,
// which has been read by then. Null for want of memory.
fwdentry *entries(std::size_t n, const std::uint64_t *calls, std::size_t m, const fwdnames &t)
{
    static_assert(2 * sizeof(fwdentry) == sizeof(fwdrule) && alignof(fwdrule) >= alignof(fwdentry));
    auto *slots = fwdnew<int>(m);
    if (slots == nullptr)
        return nullptr;
    for (std::size_t c = 0; c < m; ++c)
        slots[c] = lookslot(t, calls[c]);
    auto *e = static_cast<fwdentry *>(static_cast<void *>(taken));
    for (std::size_t i = 0; i < n; ++i) {
        fwdrule r = taken[i];
        e[i] = makeentry(r.cat, slots[r.rank]);
    }
    fwdmem_release(slots);
    return e;
}

// Copies at most 6 characters of s into a call sign or category field,
// NUL-padded.
void setfield(char (&f)[7], const char *s)
{
    std::size_t n = strnlen(s, 6);
    std::memcpy(f, s, n);
    std::memset(f + n, 0, sizeof f - n);
}

} // namespace

int fwdins(const char *bbs, const char *cat)
{
    mfwd *mfwd_prev = nullptr;
    for (mfwd_curr = mfwd_head; mfwd_curr != nullptr; mfwd_curr = mfwd_curr->link) {
        // strcmp orders as unsigned bytes, a prefix first.
        int bbscomp = std::strcmp(bbs, mfwd_curr->bbscall);
        int catcomp = std::strcmp(cat, mfwd_curr->msgcat);
        if (bbscomp == 0 && catcomp == 0)
            return 0;
        if (bbscomp < 0 || (bbscomp == 0 && catcomp < 0))
            break;
        mfwd_prev = mfwd_curr;
    }
    mfwd *mfwd_p = fwdnew<mfwd>(1);
    if (mfwd_p != nullptr) {
        ::new (static_cast<void *>(mfwd_p)) mfwd;
        setfield(mfwd_p->bbscall, bbs);
        setfield(mfwd_p->msgcat, cat);
        mfwd_p->link = mfwd_curr;
        mfwd *&at = mfwd_prev == nullptr ? mfwd_head : mfwd_prev->link;
        at = mfwd_p;
        if (!lookfromlist()) {
            at = mfwd_curr;
            fwdmem_release(mfwd_p);
            mfwd_p = nullptr;
        }
    }
    if (mfwd_p == nullptr) {
        oom();
        return 1;
    }
    return 0;
}

int fwdadd(std::uint64_t bbs, std::uint64_t cat)
{
    if (!take(bbs, cat)) {
        fwddrop();
        oom();
        return 1;
    }
    return 0;
}

int fwdsort()
{
    // The rules of the list so far join those of the file.
    bool ok = true;
    for (const mfwd *p = mfwd_head; ok && p != nullptr; p = p->link)
        ok = take(fieldkey(p->bbscall), fieldkey(p->msgcat));
    std::size_t n = ntaken;
    mfwd *nodes = nullptr;
    if (ok && n > 0) {
        // The nodes' memory is the sort's scratch before it holds the
        // nodes: a node is larger than a rule, and the pages are then
        // written once. The allocation is aligned for any type, and so is
        // every rule in it: on a 32-bit system a node may be aligned more
        // loosely than a rule.
        static_assert(sizeof(mfwd) >= sizeof(fwdrule) && sizeof(fwdrule) % alignof(fwdrule) == 0 &&
                      alignof(std::max_align_t) >= alignof(fwdrule));
        nodes = fwdnew<mfwd>(n);
        std::uint64_t *calls = nullptr;
        std::size_t m = 0;
        fwdentry *e = nullptr;
        fwdnames t = looknames();
        ok = nodes != nullptr &&
             sortunique(taken, static_cast<fwdrule *>(static_cast<void *>(nodes)), n, calls, m, order::lookup) &&
             layout(nodes, taken, n, calls, m) && (e = entries(n, calls, m, t)) != nullptr && lookmake(e, n, t);
        fwdmem_release(calls);
        if (ok)
            taken = nullptr;    // the lookup's memory now
        else
            fwdmem_release(nodes);
    }
    fwddrop();
    if (!ok) {
        oom();
        return 1;
    }
    if (nodes != nullptr) {
        for (mfwd *p = mfwd_head, *next; p != nullptr; p = next) {
            next = p->link;
            fwdnodefree(p);
        }
        mfwd_head = laid = nodes;
        size = live = n;
    }
    return 0;
}

void fwddrop()
{
    fwdmem_release(taken);
    taken = nullptr;
    ntaken = nsorted = room = 0;
}

void fwdnodefree(mfwd *p)
{
    std::less<const mfwd *> before;
    if (laid != nullptr && !before(p, laid) && before(p, laid + size)) {
        if (--live == 0) {
            fwdmem_release(laid);
            laid = nullptr;
        }
        return;
    }
    fwdmem_release(p);
}
