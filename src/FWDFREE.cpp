// Releases the forwarding list.
#include "records.h"

int fwdfree()
{
    fwdsort();
    mfwd_curr = mfwd_head;
    while (mfwd_curr != nullptr) {
        mfwd *mfwd_p = mfwd_curr;
        mfwd_curr = mfwd_curr->link;
        fwdmem_release(mfwd_p);
    }
    mfwd_head = nullptr;
    ++fwdgen;
    return 0;
}
