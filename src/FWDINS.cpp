// Adds one forwarding rule to the list, which stays strictly ascending by
// (bbscall, msgcat) in unsigned byte order and holds no pair twice.
#include <cstdlib>
#include <cstring>

#include "records.h"

mfwd *mfwd_head;
mfwd *mfwd_curr;
void *(*fwdmem_alloc)(std::size_t) = std::malloc;
void (*fwdmem_release)(void *) = std::free;

namespace {

mfwd *newnode(mfwd *link, const char *bbs, const char *cat)
{
    auto *p = static_cast<mfwd *>(fwdmem_alloc(sizeof(mfwd)));
    if (p == nullptr) {
        zprint("OUT OF MEMORY while loading VARN.FWD");
        return nullptr;
    }
    p->link = link;
    std::memset(p->bbscall, 0, sizeof p->bbscall);
    std::memset(p->msgcat, 0, sizeof p->msgcat);
    std::strncpy(p->bbscall, bbs, sizeof p->bbscall - 1);
    std::strncpy(p->msgcat, cat, sizeof p->msgcat - 1);
    return p;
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
    mfwd *mfwd_p = newnode(mfwd_curr, bbs, cat);
    if (mfwd_p == nullptr)
        return 1;
    if (mfwd_prev == nullptr)
        mfwd_head = mfwd_p;
    else
        mfwd_prev->link = mfwd_p;
    return 0;
}
