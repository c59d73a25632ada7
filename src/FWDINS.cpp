// The forwarding list: strictly ascending by (bbscall, msgcat) in unsigned
// byte order, a prefix before its extensions, no pair twice.
//
// fwdins adds one rule in its place. A whole forwarding file is loaded
// through fwdadd and fwdsort instead: the rules are taken as they come and
// sorted once, each as one word, by a radix sort, since a hub station has
// tens of thousands of them and a walk from the head for each would grow
// with their square.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "records.h"

namespace {

// Nodes are many and small, and all of them go together at the end of the
// run: they are cut from blocks, and the blocks go back to the heap when the
// last node has been released.
struct nodeblock {
    nodeblock *next;
    std::size_t used;
    alignas(mfwd) unsigned char mem[32768 - 2 * sizeof(void *)];
};
nodeblock *blocks;
std::size_t live;

void *nodealloc(std::size_t size)
{
    size = (size + alignof(mfwd) - 1) / alignof(mfwd) * alignof(mfwd);
    if (size > sizeof blocks->mem)
        return nullptr;
    if (blocks == nullptr || blocks->used + size > sizeof blocks->mem) {
        auto *b = static_cast<nodeblock *>(std::malloc(sizeof(nodeblock)));
        if (b == nullptr)
            return nullptr;
        b->next = blocks;
        b->used = 0;
        blocks = b;
    }
    void *p = blocks->mem + blocks->used;
    blocks->used += size;
    ++live;
    return p;
}

void noderelease(void *p)
{
    if (p == nullptr || --live != 0)
        return;
    while (blocks != nullptr) {
        nodeblock *next = blocks->next;
        std::free(blocks);
        blocks = next;
    }
}

} // namespace

mfwd *mfwd_head;
mfwd *mfwd_curr;
void *(*fwdmem_alloc)(std::size_t) = nodealloc;
void (*fwdmem_release)(void *) = noderelease;
unsigned long fwdgen;

namespace {

mfwd *pending;      // rules taken by fwdadd, not yet in the list

// While a file loads, each rule taken is also kept as one word, so that a
// sort of the words orders the rules: its category in the top six bytes
// (fwdkey), and in the low two the number of its run, a run being the rules
// taken one after another for one call sign. runcall holds the call sign
// of each run. While keeping holds, there is a word for each rule pending.
// A file of more runs than two bytes can number, or one whose words find no
// memory, is sorted by its nodes instead.
std::vector<std::uint64_t> keys, runcall;
bool keeping = true;
constexpr std::size_t maxruns = 65536;

void dropwords()
{
    std::vector<std::uint64_t>().swap(keys);
    std::vector<std::uint64_t>().swap(runcall);
}

void stopkeeping()
{
    keeping = false;
    dropwords();
}

// The two fields stand side by side, NUL-padded: their 14 bytes, in two
// overlapping big-endian words, order as the pair of strings does.
static_assert(offsetof(mfwd, msgcat) == offsetof(mfwd, bbscall) + 7);

std::uint64_t word(const mfwd *p, std::size_t at)
{
    std::uint64_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char *>(p) + offsetof(mfwd, bbscall) + at, 8);
    if constexpr (std::endian::native == std::endian::little)
        w = __builtin_bswap64(w);
    return w;
}

int nodecmp(const mfwd *a, const mfwd *b)
{
    std::uint64_t a1 = word(a, 0), b1 = word(b, 0);
    if (a1 != b1)
        return a1 < b1 ? -1 : 1;
    std::uint64_t a2 = word(a, 6), b2 = word(b, 6);
    return a2 < b2 ? -1 : a2 > b2 ? 1 : 0;
}

// Both fields of a node from their keys, in two 8-byte stores: the 7
// bytes of bbscall, then the 7 of msgcat, then the node's padding, zero.
static_assert(offsetof(mfwd, bbscall) + 16 == sizeof(mfwd));

void setfields(mfwd *p, std::uint64_t bbs, std::uint64_t cat)
{
    std::uint64_t w0 = (bbs & ~UINT64_C(0xFFFF)) | cat >> 56;
    std::uint64_t w1 = cat << 8 & ~UINT64_C(0xFFFFFF);
    if constexpr (std::endian::native == std::endian::little) {
        w0 = __builtin_bswap64(w0);
        w1 = __builtin_bswap64(w1);
    }
    auto *f = reinterpret_cast<unsigned char *>(p) + offsetof(mfwd, bbscall);
    std::memcpy(f, &w0, 8);
    std::memcpy(f + 8, &w1, 8);
}

// Copies at most 6 characters of s into a call sign or category field,
// NUL-padded.
void setfield(char (&f)[7], const char *s)
{
    std::size_t n = strnlen(s, 6);
    std::memcpy(f, s, n);
    std::memset(f + n, 0, sizeof f - n);
}

mfwd *allocnode()
{
    // The blocks are called directly when they are the allocator.
    auto *p = static_cast<mfwd *>(fwdmem_alloc == nodealloc ? nodealloc(sizeof(mfwd)) : fwdmem_alloc(sizeof(mfwd)));
    if (p == nullptr)
        zprint("OUT OF MEMORY while loading VARN.FWD");
    return p;
}

// Merges the list a, sorted and free of duplicates, with the sorted chain
// b; a node of b equal to one before it is released.
mfwd *merge(mfwd *a, mfwd *b)
{
    mfwd head{}, *tail = &head;
    while (a != nullptr || b != nullptr) {
        int c = a == nullptr ? 1 : b == nullptr ? -1 : nodecmp(a, b);
        if (c == 0 || (c > 0 && tail != &head && nodecmp(tail, b) == 0)) {
            mfwd *dup = b;
            b = b->link;
            fwdmem_release(dup);
            continue;
        }
        mfwd *&least = c < 0 ? a : b;
        tail->link = least;
        tail = least;
        least = least->link;
    }
    tail->link = nullptr;
    return head.link;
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
    mfwd *mfwd_p = allocnode();
    if (mfwd_p == nullptr)
        return 1;
    setfield(mfwd_p->bbscall, bbs);
    setfield(mfwd_p->msgcat, cat);
    mfwd_p->link = mfwd_curr;
    if (mfwd_prev == nullptr)
        mfwd_head = mfwd_p;
    else
        mfwd_prev->link = mfwd_p;
    ++fwdgen;
    return 0;
}

namespace {

// A new run of rules, for the call sign call. False when the rules are no
// longer kept as words.
[[gnu::noinline]] bool newrun(std::uint64_t call)
{
    try {
        if (runcall.size() == maxruns)
            stopkeeping();
        else
            runcall.push_back(call);
    } catch (const std::bad_alloc &) {
        stopkeeping();
    }
    return keeping;
}

// Room for another word. False when the rules are no longer kept as words.
[[gnu::noinline]] bool growkeys()
{
    try {
        // Room for a hub's rules at once: pages not written to cost
        // nothing, and a copy at each doubling would.
        keys.reserve(keys.capacity() == 0 ? 65536 : 2 * keys.capacity());
    } catch (const std::bad_alloc &) {
        stopkeeping();
    }
    return keeping;
}

} // namespace

int fwdadd(std::uint64_t bbs, std::uint64_t cat)
{
    mfwd *p = allocnode();
    if (p == nullptr)
        return 1;
    setfields(p, bbs, cat);
    p->link = pending;
    pending = p;
    if (!keeping)
        return 0;
    if ((runcall.empty() || runcall.back() != bbs) && !newrun(bbs))
        return 0;
    if (keys.size() == keys.capacity() && !growkeys())
        return 0;
    keys.push_back(cat | (runcall.size() - 1));
    return 0;
}

void fwdkeysort(std::uint64_t *w, std::uint64_t *scratch, std::size_t n)
{
    std::uint32_t count[8][256] = {};
    std::uint64_t all = ~UINT64_C(0), any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t k = w[i];
        all &= k;
        any |= k;
        for (int b = 0; b < 8; ++b)
            ++count[b][(k >> (8 * b)) & 0xFF];
    }
    std::uint64_t *from = w, *to = scratch;
    for (int b = 0; b < 8; ++b) {
        if (((all ^ any) >> (8 * b) & 0xFF) == 0)
            continue;   // the same in every word
        std::uint64_t *at[256], *next = to;
        for (int v = 0; v < 256; ++v) {
            at[v] = next;
            next += count[b][v];
        }
        // Four words read ahead of their stores.
        const int shift = 8 * b;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            std::uint64_t k0 = from[i], k1 = from[i + 1], k2 = from[i + 2], k3 = from[i + 3];
            *at[(k0 >> shift) & 0xFF]++ = k0;
            *at[(k1 >> shift) & 0xFF]++ = k1;
            *at[(k2 >> shift) & 0xFF]++ = k2;
            *at[(k3 >> shift) & 0xFF]++ = k3;
        }
        for (; i < n; ++i)
            *at[(from[i] >> shift) & 0xFF]++ = from[i];
        std::swap(from, to);
    }
    if (from != w)
        std::memcpy(w, from, n * sizeof *w);
}

namespace {

// Sorts the chain by its 12 bytes that can differ (bbscall and msgcat each
// end with a NUL), least significant first, each pass a stable split into
// 256 chains by one byte. A byte that is the same in every node needs no
// pass. It needs no memory beyond the nodes, so it also completes the list
// after memory has run out.
mfwd *radixsort(mfwd *chain)
{
    // Byte j of the pair of fields, from the two words that nodecmp reads.
    auto byteof = [](std::uint64_t w0, std::uint64_t w6, std::size_t j) {
        return static_cast<unsigned>(j < 8 ? w0 >> (56 - 8 * j) : w6 >> (56 - 8 * (j - 6))) & 0xFF;
    };
    std::uint64_t and0 = ~UINT64_C(0), and6 = ~UINT64_C(0), or0 = 0, or6 = 0;
    for (const mfwd *p = chain; p != nullptr; p = p->link) {
        std::uint64_t w0 = word(p, 0), w6 = word(p, 6);
        and0 &= w0;
        or0 |= w0;
        and6 &= w6;
        or6 |= w6;
    }
    static constexpr std::size_t at[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
    for (std::size_t k = std::size(at); k-- > 0;) {
        std::size_t j = at[k];
        if (byteof(and0, and6, j) == byteof(or0, or6, j))
            continue;
        const std::size_t off = offsetof(mfwd, bbscall) + j;
        mfwd *head[256] = {}, *tail[256];
        for (mfwd *p = chain, *next; p != nullptr; p = next) {
            next = p->link;
            unsigned b = reinterpret_cast<const unsigned char *>(p)[off];
            if (head[b] == nullptr)
                head[b] = p;
            else
                tail[b]->link = p;
            tail[b] = p;
        }
        mfwd *last = nullptr;
        for (unsigned b = 0; b < 256; ++b) {
            if (head[b] == nullptr)
                continue;
            if (last == nullptr)
                chain = head[b];
            else
                last->link = head[b];
            last = tail[b];
        }
        last->link = nullptr;
    }
    return chain;
}

} // namespace

namespace {

// Puts the rules of the chain in list order by their words: sorts the
// words by category and rank (the low two bytes, the rank of the run's
// call sign among the call signs, which come back in calls, ascending),
// fills the nodes, in the order they were taken, with the rules in list
// order, and releases the nodes left over by duplicates; the words keep
// one of each. Gives the list, or null, with nothing changed, for want of
// memory.
mfwd *sortbykeys(mfwd *chain, std::vector<std::uint64_t> &calls)
{
    std::size_t n = keys.size();
    std::vector<std::uint32_t> at;
    std::unique_ptr<std::uint64_t[]> own;
    std::uint64_t *scratch = workarea;
    try {
        std::vector<std::uint32_t> byrun(runcall.size());
        for (std::uint32_t r = 0; r < byrun.size(); ++r)
            byrun[r] = r;
        std::sort(byrun.begin(), byrun.end(), [](std::uint32_t a, std::uint32_t b) {
            return runcall[a] < runcall[b];
        });
        std::vector<std::uint16_t> rank(runcall.size());
        calls.clear();
        for (std::uint32_t r : byrun) {
            if (calls.empty() || calls.back() != runcall[r])
                calls.push_back(runcall[r]);
            rank[r] = static_cast<std::uint16_t>(calls.size() - 1);
        }
        at.assign(calls.size() + 1, 0);
        if (n > std::size(workarea)) {
            own.reset(new std::uint64_t[n]);
            scratch = own.get();
        }
        for (std::uint64_t &k : keys)
            k = (k & ~UINT64_C(0xFFFF)) | rank[k & 0xFFFF];
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    fwdkeysort(keys.data(), scratch, n);

    // The rules of each call sign begin at at[rank] in list order.
    std::size_t d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (d > 0 && keys[d - 1] == keys[i])
            continue;
        keys[d++] = keys[i];
        ++at[(keys[i] & 0xFFFF) + 1];
    }
    keys.resize(d);
    for (std::size_t r = 1; r < at.size(); ++r)
        at[r] += at[r - 1];

    // The nodes by the order they were taken, which is their order in
    // memory as a rule: the list then runs through memory forward.
    std::uint64_t *node = scratch;
    std::size_t i = n;
    for (mfwd *p = chain; p != nullptr; p = p->link)
        node[--i] = reinterpret_cast<std::uintptr_t>(p);
    auto nodeat = [node](std::size_t q) { return reinterpret_cast<mfwd *>(static_cast<std::uintptr_t>(node[q])); };
    for (std::uint64_t k : keys) {
        std::size_t q = at[k & 0xFFFF]++;
        mfwd *p = nodeat(q);
        setfields(p, calls[k & 0xFFFF], k);
        p->link = q + 1 < d ? nodeat(q + 1) : nullptr;
    }
    for (std::size_t q = d; q < n; ++q)
        fwdmem_release(nodeat(q));
    return nodeat(0);
}

} // namespace

void fwdsort()
{
    if (pending == nullptr)
        return;
    bool fresh = mfwd_head == nullptr;
    std::vector<std::uint64_t> calls;
    mfwd *sorted = keeping ? sortbykeys(pending, calls) : nullptr;
    if (sorted != nullptr)
        mfwd_head = fresh ? sorted : merge(mfwd_head, sorted);
    else
        mfwd_head = merge(mfwd_head, radixsort(pending));
    pending = nullptr;
    ++fwdgen;
    if (sorted != nullptr && fresh)
        fwdloaded(std::move(keys), std::move(calls));
    dropwords();
    keeping = true;
}
