// Loads the forwarding rules of VARN.FWD: header lines name a BBS, the rule
// lines after them the categories forwarded to it.
#include <cstring>

#include "CFGLINE.h"
#include "records.h"

namespace {

// "F1 CALL", "R2 CALL", "X0 CALL", "P9 CALL": the letter and digit only mark
// the line as a header.
bool isheader(const char *w)
{
    return std::strlen(w) == 2 && std::strchr("FRXP", w[0]) != nullptr &&
           w[1] >= '0' && w[1] <= '9';
}

} // namespace

int varnfwd()
{
    char bbs[7] = {}, cat[7] = {};
    bool valid_bbs = false;

    textfile msgfwd("varn.fwd");
    if (!msgfwd.is_open()) {
        zprint("Cannot open VARN.FWD\n");
        return 1;
    }

    char word1[wordmax + 1] = {}, word2[wordmax + 1] = {};
    while (cfgline(msgfwd, word1, word2)) {
        if (isheader(word1)) {
            valid_bbs = callword(word2, bbs);
            continue;
        }
        if (word1[0] != '\0' && std::strchr("!#+-.?@", word1[0]) != nullptr)
            continue;
        if (!valid_bbs)
            continue;
        std::memcpy(cat, word1, 6);     // word1 is 40 bytes
        cat[6] = '\0';
        if (fwdadd(bbs, cat) != 0) {
            fwdsort();
            return 1;
        }
    }
    fwdsort();
    return 0;
}
