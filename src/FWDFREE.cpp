// Releases the forwarding list.
#include <functional>

#include "FWDLOOK.h"
#include "fwdmem.h"
#include "records.h"

namespace {

// The nodes that a load laid out together, nlaid of them; aslaid while
// the list is they alone, in the order laid out.
mfwd *laid;
std::size_t nlaid;
bool aslaid;

// The list's nodes go, those laid out together in one call at the end.
void release()
{
    std::less<const mfwd *> before;
    mfwd_curr = aslaid ? nullptr : mfwd_head;
    while (mfwd_curr != nullptr) {
        mfwd *mfwd_p = mfwd_curr;
        mfwd_curr = mfwd_curr->link;
        if (laid == nullptr || before(mfwd_p, laid) || !before(mfwd_p, laid + nlaid))
            fwdmem_release(mfwd_p);
    }
    fwdmem_release(laid);
    mfwd_head = laid = nullptr;
}

} // namespace

void fwdreplace(mfwd *head, mfwd *block, std::size_t n)
{
    release();
    mfwd_head = head;
    laid = block;
    nlaid = n;
    aslaid = block != nullptr;
}

void fwdlinked() { aslaid = false; }

int fwdfree()
{
    release();
    lookfree();
    return 0;
}
