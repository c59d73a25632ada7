// Releases the forwarding list.
#include "FWDLOOK.h"
#include "records.h"

int fwdfree()
{
    mfwd_curr = mfwd_head;
    while (mfwd_curr != nullptr) {
        mfwd *mfwd_p = mfwd_curr;
        mfwd_curr = mfwd_curr->link;
        fwdnodefree(mfwd_p);
    }
    mfwd_head = nullptr;
    lookfree();
    return 0;
}
