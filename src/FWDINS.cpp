// The forwarding list: strictly ascending by (bbscall, msgcat) in unsigned
// byte order, a prefix before its extensions, no pair twice.
//
// fwdins adds one rule in its place. A whole forwarding file is loaded
// through fwdadd and fwdsort instead: the rules are taken as they come and
// sorted once, since a hub station has tens of thousands of them and a
// walk from the head for each would grow with their square.
#include <cstdlib>
#include <cstring>

#include "records.h"

mfwd *mfwd_head;
mfwd *mfwd_curr;
void *(*fwdmem_alloc)(std::size_t) = std::malloc;
void (*fwdmem_release)(void *) = std::free;
unsigned long fwdgen;

namespace {

mfwd *pending;      // rules taken by fwdadd, not yet in the list

// The fields are NUL-padded, so comparing all 7 bytes orders as the strings.
int fieldcmp(const char (&a)[7], const char (&b)[7])
{
    for (int i = 0; i < 7; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return 0;
}

int nodecmp(const mfwd *a, const mfwd *b)
{
    int c = fieldcmp(a->bbscall, b->bbscall);
    return c != 0 ? c : fieldcmp(a->msgcat, b->msgcat);
}

mfwd *newnode(const char *bbs, const char *cat)
{
    auto *p = static_cast<mfwd *>(fwdmem_alloc(sizeof(mfwd)));
    if (p == nullptr) {
        zprint("OUT OF MEMORY while loading VARN.FWD");
        return nullptr;
    }
    p->link = nullptr;
    std::memset(p->bbscall, 0, sizeof p->bbscall);
    std::memset(p->msgcat, 0, sizeof p->msgcat);
    std::strncpy(p->bbscall, bbs, sizeof p->bbscall - 1);
    std::strncpy(p->msgcat, cat, sizeof p->msgcat - 1);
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
