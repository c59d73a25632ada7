// The forwarding list: strictly ascending by (bbscall, msgcat) in unsigned
// byte order, a prefix before its extensions, no pair twice.
//
// fwdins adds one rule in its place. A whole forwarding file is loaded
// through fwdadd and fwdsort instead: the rules are taken as they come and
// sorted once, since a hub station has tens of thousands of them and a
// walk from the head for each would grow with their square.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// The two fields stand side by side, NUL-padded: their 14 bytes, in two
// overlapping big-endian words, order as the pair of strings does.
static_assert(offsetof(mfwd, msgcat) == offsetof(mfwd, bbscall) + 7);

std::uint64_t word(const mfwd *p, std::size_t at)
{
    std::uint64_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char *>(p) + offsetof(mfwd, bbscall) + at, 8);
    return __builtin_bswap64(w);
}

int nodecmp(const mfwd *a, const mfwd *b)
{
    std::uint64_t a1 = word(a, 0), b1 = word(b, 0);
    if (a1 != b1)
        return a1 < b1 ? -1 : 1;
    std::uint64_t a2 = word(a, 6), b2 = word(b, 6);
    return a2 < b2 ? -1 : a2 > b2 ? 1 : 0;
}

// At most 6 characters, NUL-padded.
void setfield(char (&f)[7], const char *s)
{
    int i = 0;
    for (; i < 6 && s[i] != '\0'; ++i)
        f[i] = s[i];
    for (; i < 7; ++i)
        f[i] = '\0';
}

mfwd *newnode(const char *bbs, const char *cat)
{
    auto *p = static_cast<mfwd *>(fwdmem_alloc(sizeof(mfwd)));
    if (p == nullptr) {
        zprint("OUT OF MEMORY while loading VARN.FWD");
        return nullptr;
    }
    p->link = nullptr;
    setfield(p->bbscall, bbs);
    setfield(p->msgcat, cat);
    return p;
}

// Merges two sorted chains; of two equal nodes the second is released.
mfwd *merge(mfwd *a, mfwd *b)
{
    mfwd head{}, *tail = &head;
    while (a != nullptr && b != nullptr) {
        int c = nodecmp(a, b);
        if (c == 0) {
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
    tail->link = a != nullptr ? a : b;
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
    mfwd *mfwd_p = newnode(bbs, cat);
    if (mfwd_p == nullptr)
        return 1;
    mfwd_p->link = mfwd_curr;
    if (mfwd_prev == nullptr)
        mfwd_head = mfwd_p;
    else
        mfwd_prev->link = mfwd_p;
    ++fwdgen;
    return 0;
}

int fwdadd(const char *bbs, const char *cat)
{
    mfwd *p = newnode(bbs, cat);
    if (p == nullptr)
        return 1;
    p->link = pending;
    pending = p;
    return 0;
}

// A merge sort of the chain itself: bin i holds a sorted run of 2^i nodes.
// It needs no memory beyond the nodes, so it also completes the list after
// memory has run out.
void fwdsort()
{
    if (pending == nullptr)
        return;
    mfwd *bins[64] = {};
    while (pending != nullptr) {
        mfwd *carry = pending;
        pending = pending->link;
        carry->link = nullptr;
        int i = 0;
        for (; i < 63 && bins[i] != nullptr; ++i) {
            carry = merge(bins[i], carry);
            bins[i] = nullptr;
        }
        bins[i] = bins[i] == nullptr ? carry : merge(bins[i], carry);
    }
    mfwd *sorted = nullptr;
    for (mfwd *bin : bins)
        if (bin != nullptr)
            sorted = merge(bin, sorted);
    mfwd_head = merge(mfwd_head, sorted);
    ++fwdgen;
}
