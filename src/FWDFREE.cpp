// Releases the forwarding list, and keeps the account of the nodes that a
// load laid out together.
#include "FWDLOOK.h"
#include "fwdmem.h"
#include "records.h"

#include <functional>

namespace {

// The nodes laid out together: size of them, live of them still in the
// list. aslaid while the list is they alone, in the order laid out.
mfwd *laid;
std::size_t size, live;
bool aslaid;

void releasenodes()
{
    mfwd_curr = mfwd_head;
    if (aslaid) {
        fwdmem_release(laid);
        laid = mfwd_curr = nullptr;
        size = live = 0;
        aslaid = false;
    }
    while (mfwd_curr != nullptr) {
        mfwd *mfwd_p = mfwd_curr;
        mfwd_curr = mfwd_curr->link;
        fwdnodefree(mfwd_p);
    }
    mfwd_head = nullptr;
}

} // namespace

void fwdlay(mfwd *head, mfwd *block, std::size_t n)
{
    releasenodes();
    mfwd_head = head;
    laid = block;
    size = live = n;
    aslaid = block != nullptr;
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

void fwdlinked() { aslaid = false; }

int fwdfree()
{
    releasenodes();
    lookfree();
    return 0;
}
