// Adds one rule to the forwarding list in its place. The list is strictly
// ascending by (bbscall, msgcat) in unsigned byte order, a prefix before its
// extensions, and holds no pair twice; the tally's lookup is made anew
// after each rule added.
#include <cstring>
#include <new>

#include "FWDLOAD.h"
#include "fwdmem.h"
#include "messages.h"
#include "output.h"
#include "records.h"

mfwd *mfwd_head;
mfwd *mfwd_curr;

namespace {

// Copies at most fieldmax characters of s into f, NUL-padded.
void setfield(field &f, const char *s)
{
    auto n = static_cast<std::size_t>(fieldlen(s));
    std::memcpy(f, s, n);
    std::memset(f + n, 0, sizeof f - n);
}

} // namespace

int fwdins(const char *bbs, const char *cat)
{
    mfwd *mfwd_prev = nullptr;
    for (mfwd_curr = mfwd_head; mfwd_curr != nullptr; mfwd_curr = mfwd_curr->link) {
        int comp = listorder(bbs, cat, *mfwd_curr);
        if (comp == 0)
            return 0;
        if (comp < 0)
            break;
        mfwd_prev = mfwd_curr;
    }
    void *mem = fwdnew<mfwd>(1);
    if (mem != nullptr) {
        mfwd *mfwd_p = ::new (mem) mfwd;
        setfield(mfwd_p->bbscall, bbs);
        setfield(mfwd_p->msgcat, cat);
        mfwd_p->link = mfwd_curr;
        mfwd *&at = mfwd_prev == nullptr ? mfwd_head : mfwd_prev->link;
        at = mfwd_p;
        if (lookfromlist(mfwd_head)) {
            fwdlinked();
            return 0;
        }
        at = mfwd_curr;
        fwdmem_release(mfwd_p);
    }
    zprint(msg_oom);
    return 1;
}
