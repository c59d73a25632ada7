// Adds one rule to the forwarding list in its place. The list is strictly
// ascending by (bbscall, msgcat) in unsigned byte order, a prefix before its
// extensions, and holds no pair twice. A rule added alone is loaded as the
// rules of a file are, with those of the list, which the loader lays out
// anew with the tally's lookup.
#include "FWDLOAD.h"
#include "messages.h"
#include "output.h"
#include "records.h"

mfwd *mfwd_head;
mfwd *mfwd_curr;

int fwdins(const char *bbs, const char *cat)
{
    // A pair already there needs nothing, not even memory.
    for (mfwd_curr = mfwd_head; mfwd_curr != nullptr; mfwd_curr = mfwd_curr->link)
        if (listorder(bbs, cat, *mfwd_curr) == 0)
            return 0;
    fwdloader load(1);
    if (load.header(fieldkey(bbs)) && load.rule(fieldkey(cat)) && load.finish())
        return 0;
    zprint(msg_oom);
    return 1;
}
