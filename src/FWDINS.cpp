// Adds one forwarding rule to the list, which stays strictly ascending by
// (bbscall, msgcat) in unsigned byte order and holds no pair twice.
//
// A hub station has tens of thousands of rules: instead of walking the list
// from its head for every rule, the place of a new rule is found in a
// balanced tree over the nodes, which holds them in list order.
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "records.h"

mfwd *mfwd_head;
mfwd *mfwd_curr;
void *(*fwdmem_alloc)(std::size_t) = std::malloc;
void (*fwdmem_release)(void *) = std::free;
unsigned long fwdgen;

namespace {

// strcmp orders as unsigned bytes, a prefix before its extensions.
struct fwdless {
    bool operator()(const mfwd *a, const mfwd *b) const
    {
        int c = std::strcmp(a->bbscall, b->bbscall);
        return c < 0 || (c == 0 && std::strcmp(a->msgcat, b->msgcat) < 0);
    }
};

// The tree's own memory comes from the same heap as the nodes.
template <typename T> struct fwdalloc {
    using value_type = T;
    fwdalloc() = default;
    template <typename U> fwdalloc(const fwdalloc<U> &) {}
    T *allocate(std::size_t n)
    {
        void *p = fwdmem_alloc(n * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t) { fwdmem_release(p); }
    template <typename U> bool operator==(const fwdalloc<U> &) const { return true; }
};

using fwdtree = std::set<mfwd *, fwdless, fwdalloc<mfwd *>>;
fwdtree tree;

void setcall(char (&dst)[7], const char *src)
{
    std::memset(dst, 0, sizeof dst);
    for (int i = 0; i < 6 && src[i] != '\0'; ++i)
        dst[i] = src[i];
}

// The tree follows the list as fwdins left it; when the list was changed
// behind its back (released, or emptied by the run), it is built anew.
void tree_follows_list()
{
    if (tree.empty() ? mfwd_head == nullptr : *tree.begin() == mfwd_head)
        return;
    tree.clear();
    for (mfwd *p = mfwd_head; p != nullptr; p = p->link)
        tree.insert(tree.end(), p);
}

int outofmemory()
{
    zprint("OUT OF MEMORY while loading VARN.FWD");
    return 1;
}

} // namespace

int fwdins(const char *bbs, const char *cat)
{
    mfwd key;
    setcall(key.bbscall, bbs);
    setcall(key.msgcat, cat);
    try {
        tree_follows_list();
    } catch (const std::bad_alloc &) {
        tree.clear();
        return outofmemory();
    }

    auto at = tree.lower_bound(&key);
    mfwd_curr = at == tree.end() ? nullptr : *at;
    if (mfwd_curr != nullptr && !fwdless()(&key, mfwd_curr))
        return 0;   // the pair is there already

    auto *mfwd_p = static_cast<mfwd *>(fwdmem_alloc(sizeof(mfwd)));
    if (mfwd_p == nullptr)
        return outofmemory();
    *mfwd_p = key;
    mfwd_p->link = mfwd_curr;
    try {
        at = tree.insert(at, mfwd_p);
    } catch (const std::bad_alloc &) {
        fwdmem_release(mfwd_p);
        return outofmemory();
    }
    if (at == tree.begin())
        mfwd_head = mfwd_p;
    else
        (*std::prev(at))->link = mfwd_p;
    ++fwdgen;
    return 0;
}

void fwdins_done()
{
    tree.clear();
}
