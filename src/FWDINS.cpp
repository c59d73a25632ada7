// The forwarding list: strictly ascending by (bbscall, msgcat) in unsigned
// byte order, a prefix before its extensions, no pair twice; and the tally's
// lookup of it, made anew whenever the list changes.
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

#include "messages.h"
#include "output.h"
#include "records.h"

mfwd *mfwd_head;
mfwd *mfwd_curr;
void *(*fwdmem_alloc)(std::size_t) = std::malloc;
void (*fwdmem_release)(void *) = std::free;
fwdlookup fwdindex;

namespace {

// A rule as the loader holds it: the keys of its call sign and category.
struct fwdrule {
    std::uint64_t bbs, cat;
    bool operator==(const fwdrule &) const = default;
};

// Room for n objects of T from the list's memory, uninitialised; null when
// there is none. Every allocation of a load goes this way, so that a test
// can make any one of them fail.
template <class T> T *fwdnew(std::size_t n)
{
    if (n > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T *>(fwdmem_alloc(n > 0 ? n * sizeof(T) : 1));
}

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
// them, and each rule's call sign key is replaced by its rank among
// them: a station has few neighbours, so the call signs then take one pass
// of the radix sort instead of six. The rules of one header come one after
// another, and each run of them is looked up once. False for want of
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
        r[i].bbs = at;
    }
    return true;
}

void unrank(fwdrule *r, std::size_t n, const std::uint64_t *calls)
{
    for (std::size_t i = 0; i < n; ++i)
        r[i].bbs = calls[r[i].bbs];
}

// The orders of sortunique: the lookup's, by category and then call sign,
// and the list's, by call sign and then category.
enum class order { lookup, list };

// Sorts r[0, n) in order o and drops the duplicates; n becomes the number
// left. The rules come back with their call signs ranked (rank); the caller
// releases calls. False for want of memory.
bool sortunique(fwdrule *r, fwdrule *scratch, std::size_t &n, std::uint64_t *&calls, std::size_t &m, order o)
{
    if (!rank(r, n, calls, m))
        return false;
    // The bytes that the highest rank needs.
    int width = 1;
    while (width < 6 && (m > 0 ? m - 1 : 0) >> 8 * width != 0)
        ++width;
    if (o == order::lookup) {
        radixsort<&fwdrule::bbs>(r, scratch, n, width);
        radixsort<&fwdrule::cat>(r, scratch, n);
    } else {
        radixsort<&fwdrule::cat>(r, scratch, n);
        radixsort<&fwdrule::bbs>(r, scratch, n, width);
    }
    n = static_cast<std::size_t>(std::unique(r, r + n) - r);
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

// Memory for n rules and as much room again; null when there is none.
fwdrule *rulemem(std::size_t n)
{
    return n <= SIZE_MAX / 2 ? fwdnew<fwdrule>(2 * n) : nullptr;
}

bool grow(std::size_t n)
{
    fwdrule *p = rulemem(n);
    if (p == nullptr)
        return false;
    if (ntaken > 0)
        std::memcpy(p, taken, ntaken * sizeof *p);
    fwdmem_release(taken);
    taken = p;
    room = n;
    return true;
}

// The slot of the BBS table that holds the call sign of key call, the first
// up to the first empty call sign; noslot if none does.
int slotof(std::uint64_t call)
{
    for (int j = 0; j < nbbs && bbsb[j].callsign[0] != '\0'; ++j)
        if (fieldkey(bbsb[j].callsign) == call)
            return j;
    return noslot;
}

// Makes fwdindex the lookup of the n entries at e, ascending. It keeps e;
// false, with nothing changed, for want of memory.
bool makeindex(fwdentry *e, std::size_t n)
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
    fwdunindex();
    fwdindex.entries = e;
    fwdindex.n = n;
    fwdindex.before = before;
    std::size_t i = 0;
    for (unsigned c = 0; c < 256; ++c) {
        while (i < n && entrycat(e[i]) >> 40 < c)
            ++i;
        fwdindex.first[c] = i;
    }
    fwdindex.first[256] = n;
    // A call sign that stands in two slots is found in the first.
    fwdindex.nnamed = 0;
    for (int j = 0; j < nbbs && bbsb[j].callsign[0] != '\0'; ++j)
        if (slotof(fieldkey(bbsb[j].callsign)) == j)
            fwdindex.byname[fwdindex.nnamed++] = j;
    std::sort(fwdindex.byname, fwdindex.byname + fwdindex.nnamed,
              [](int a, int b) { return fieldkey(bbsb[a].callsign) < fieldkey(bbsb[b].callsign); });
    return true;
}

// The lookup made anew from the list.
bool reindex()
{
    std::size_t n = 0;
    for (const mfwd *p = mfwd_head; p != nullptr; p = p->link)
        ++n;
    auto *e = fwdnew<fwdentry>(n);
    if (e == nullptr)
        return false;
    std::size_t i = 0;
    std::uint64_t call = 0;
    int slot = noslot;
    for (const mfwd *p = mfwd_head; p != nullptr; p = p->link) {
        // The list holds the rules of one call sign together.
        if (i == 0 || fieldkey(p->bbscall) != call) {
            call = fieldkey(p->bbscall);
            slot = slotof(call);
        }
        e[i++] = makeentry(fieldkey(p->msgcat), slot);
    }
    std::sort(e, e + n);
    if (!makeindex(e, n)) {
        fwdmem_release(e);
        return false;
    }
    return true;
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
    auto *mfwd_p = static_cast<mfwd *>(fwdmem_alloc(sizeof(mfwd)));
    if (mfwd_p == nullptr) {
        oom();
        return 1;
    }
    setfield(mfwd_p->bbscall, bbs);
    setfield(mfwd_p->msgcat, cat);
    mfwd_p->link = mfwd_curr;
    mfwd *&at = mfwd_prev == nullptr ? mfwd_head : mfwd_prev->link;
    at = mfwd_p;
    if (!reindex()) {
        at = mfwd_curr;
        fwdmem_release(mfwd_p);
        oom();
        return 1;
    }
    return 0;
}

int fwdadd(std::uint64_t bbs, std::uint64_t cat)
{
    if (ntaken == room) {
        std::uint64_t *calls = nullptr;
        std::size_t m = 0, n = ntaken - nsorted;
        fwdrule *tail = taken + nsorted, *scratch = taken + room;
        // In list order, the rules kept stand in one run per call sign,
        // which rank then looks up once each.
        bool sorted = sortunique(tail, scratch, n, calls, m, order::list);
        if (sorted) {
            unrank(tail, n, calls);
            auto listorder = [](const fwdrule &a, const fwdrule &b) {
                return a.bbs < b.bbs || (a.bbs == b.bbs && a.cat < b.cat);
            };
            fwdrule *end = std::merge(taken, tail, tail, tail + n, scratch, listorder);
            ntaken = nsorted = static_cast<std::size_t>(std::unique(scratch, end) - scratch);
            std::copy(scratch, scratch + ntaken, taken);
        }
        fwdmem_release(calls);
        if (!sorted || ((room == 0 || ntaken > room / 2) && !grow(room == 0 ? fwdfirstroom : 2 * room))) {
            fwddrop();
            oom();
            return 1;
        }
    }
    taken[ntaken++] = {bbs, cat};
    return 0;
}

int fwdsort()
{
    // The rules of the list so far join those of the file.
    for (const mfwd *p = mfwd_head; p != nullptr; p = p->link)
        if (fwdadd(fieldkey(p->bbscall), fieldkey(p->msgcat)) != 0)
            return 1;
    // The nodes' memory is the sort's scratch before it holds the nodes: a
    // node is larger than a rule, and the pages are then written once. The
    // allocation is aligned for any type, and so is every rule in it: on a
    // 32-bit system a node may be aligned more loosely than a rule.
    std::size_t n = ntaken;
    static_assert(sizeof(mfwd) >= sizeof(fwdrule) && sizeof(fwdrule) % alignof(fwdrule) == 0 &&
                  alignof(std::max_align_t) >= alignof(fwdrule));
    mfwd *nodes = n > 0 ? fwdnew<mfwd>(n) : nullptr;
    std::uint64_t *calls = nullptr;
    std::size_t m = 0;
    auto *scratch = static_cast<fwdrule *>(static_cast<void *>(nodes));
    bool sorted = (n == 0 || nodes != nullptr) && sortunique(taken, scratch, n, calls, m, order::lookup);
    std::size_t *at = sorted ? fwdnew<std::size_t>(m + 1) : nullptr;
    if (at == nullptr) {
        fwdmem_release(nodes);
        fwdmem_release(calls);
        fwddrop();
        oom();
        return 1;
    }
    // The nodes in list order, by call sign and then category: the rules of
    // each call sign, in the order of their categories, from at[rank] on.
    std::fill(at, at + m + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++at[taken[i].bbs + 1];
    for (std::size_t c = 0; c < m; ++c)
        at[c + 1] += at[c];
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t q = at[taken[i].bbs]++;
        mfwd *node = ::new (static_cast<void *>(&nodes[q])) mfwd;
        keyfield(taken[i].cat, node->msgcat);
        node->link = q + 1 < n ? &nodes[q + 1] : nullptr;
    }
    // at[c] is now where the nodes of call sign c end.
    for (std::size_t c = 0, q = 0; c < m; ++c) {
        char call[7];
        keyfield(calls[c], call);
        for (; q < at[c]; ++q)
            std::memcpy(nodes[q].bbscall, call, sizeof call);
    }
    fwdmem_release(at);
    if (n == 0) {
        fwdmem_release(calls);
        fwddrop();
        return 0;
    }
    // The entries, ascending by category as the rules now stand, each with
    // the slot of its call sign, found once per call sign.
    auto *slots = fwdnew<int>(m);
    auto *e = slots != nullptr ? fwdnew<fwdentry>(n) : nullptr;
    if (e != nullptr) {
        for (std::size_t c = 0; c < m; ++c)
            slots[c] = slotof(calls[c]);
        for (std::size_t i = 0; i < n; ++i)
            e[i] = makeentry(taken[i].cat, slots[taken[i].bbs]);
    }
    fwdmem_release(slots);
    fwdmem_release(calls);
    fwddrop();
    if (e == nullptr || !makeindex(e, n)) {
        fwdmem_release(e);
        fwdmem_release(nodes);
        oom();
        return 1;
    }
    for (mfwd *p = mfwd_head, *next; p != nullptr; p = next) {
        next = p->link;
        fwdnodefree(p);
    }
    mfwd_head = laid = nodes;
    size = live = n;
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

void fwdunindex()
{
    fwdmem_release(const_cast<fwdentry *>(fwdindex.entries));
    fwdmem_release(const_cast<std::size_t(*)[nslots]>(fwdindex.before));
    fwdindex = {};
}
