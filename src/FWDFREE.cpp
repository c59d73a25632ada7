// Releases the forwarding list.
#include "FWDLOOK.h"
#include "fwdmem.h"
#include "records.h"

namespace {

// The list's nodes as a load laid them out together, in one allocation; or
// null where they are each alone.
mfwd *laid;

void release()
{
    for (mfwd_curr = laid == nullptr ? mfwd_head : nullptr; mfwd_curr != nullptr;) {
        mfwd *mfwd_p = mfwd_curr;
        mfwd_curr = mfwd_curr->link;
        fwdmem_release(mfwd_p);
    }
    fwdmem_release(laid);
    mfwd_head = laid = nullptr;
}

} // namespace

void fwdreplace(mfwd *head, mfwd *block)
{
    release();
    mfwd_head = head;
    laid = block;
}

int fwdfree()
{
    release();
    lookfree();
    return 0;
}
