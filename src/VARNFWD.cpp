// Loads the forwarding rules of VARN.FWD: header lines name a BBS, the rule
// lines after them the categories forwarded to it.
#include "CFGLINE.h"
#include "FWDLOAD.h"
#include "messages.h"
#include "output.h"
#include "records.h"

namespace {

// "F1 CALL", "R2 CALL", "X0 CALL", "P9 CALL": the letter and digit only mark
// the line as a header.
bool isheader(const char *w)
{
    return (w[0] == 'F' || w[0] == 'R' || w[0] == 'X' || w[0] == 'P') && w[1] >= '0' &&
           w[1] <= '9' && w[2] == '\0';
}

} // namespace

int varnfwd()
{
    textfile msgfwd("varn.fwd");
    if (!msgfwd.is_open())
        return zfailfile(msg_open_fwd, file_fwd, msgfwd.file());

    fwdloader load(msgfwd.file().size());
    bool valid_bbs = false, ok = true;
    // The lines read and the rule lines taken, for the out-of-memory line.
    std::int64_t line = 0, rules = 0;
    char word1[wordmax + 1] = {}, word2[wordmax + 1] = {};
    while (ok && cfgline(msgfwd, word1, word2)) {
        ++line;
        if (isheader(word1)) {
            field call;
            valid_bbs = callword(word2, call);
            ok = !valid_bbs || load.header(fieldkey(call));
            continue;
        }
        switch (word1[0]) {
        case '!': case '#': case '+': case '-': case '.': case '?': case '@':
            continue;
        }
        if (!valid_bbs)
            continue;
        ok = load.rule(fieldkey(word1));
        rules += ok ? 1 : 0;
    }
    // The rules after a bad sector would be missing from the report.
    if (ok && msgfwd.error())
        return zfailfile(msg_open_fwd, file_fwd, msgfwd.file());
    if (!ok || !load.finish())
        return zfail(msg_oom, why_oom, decimal(line).c_str(), decimal(rules).c_str());
    return 0;
}
