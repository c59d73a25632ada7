// The tally's lookup of the forwarding list: the rules as words of their
// category and their call sign's number, ascending by category, beside the
// slot of the BBS table that each number names, so that the rules whose
// categories match a message's field are found as a few runs and counted
// per BBS, however many they are. It is made anew whenever the list
// changes; the BBS table is loaded before the rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fwdword.h"
#include "records.h"

// The slot of a call sign that no slot of the BBS table holds.
inline constexpr int noslot = nbbs;
inline constexpr int nslots = nbbs + 1;

// The call signs of the BBS table, up to its first empty one, ascending by
// key (the list's order), each with the first slot that holds it. lookslot
// gives the slot of a call sign's key, noslot where none holds it.
struct fwdnames {
    std::uint64_t key[nbbs] = {};
    int slot[nbbs] = {};
    int n = 0;
};
fwdnames looknames();
int lookslot(const fwdnames &t, std::uint64_t call);

// Every fwdblock words, how many of each slot stand before: the count of a
// long run of words is then two rows and the words at its ends. The words
// from first[c] on have categories that begin with c or above.
inline constexpr std::size_t fwdblock = 256;
struct fwdtable {
    const fwdword *words = nullptr;
    std::size_t n = 0;
    const unsigned char *slot = nullptr;                // of each call sign's number
    const std::size_t (*before)[nslots] = nullptr;     // rows 0 to n / fwdblock
    std::size_t first[257] = {};
};

// The categories that hold a "*" stand apart: they are few, and a field
// without "*" matches only its equal among the others. Both tables number
// the call signs alike, with one table of slots.
struct fwdlookup {
    fwdtable plain, starred;
    fwdnames names;             // the table as it was when the lookup was made
    std::uint64_t made = 0;     // which lookup it is, for the answers kept
};
extern fwdlookup fwdlook;

// Makes fwdlook of the n words at w, ascending by category, and of slot,
// the slot of each of their call-sign numbers, among names. It takes w and
// slot, which are the list's memory (fwdnew); false for want of memory,
// fwdlook then as it was, and what w held lost.
bool lookmake(fwdword *w, std::size_t n, unsigned char *slot, const fwdnames &names);
void lookfree();

// Asking it. lookmatch gives, where any rule's category matches the field f
// by the wildcard rule, how many of those rules name each slot, and null
// where none does; the counts stand until it is asked again. It keeps the
// answers for the fields asked last, since a station's messages go to the
// same few areas again and again. lookruns puts the runs of words of t whose
// categories match f into out, disjoint and none empty, and gives their
// number; lookcount adds to per[s] the number of words of slot s in run r.
struct fwdrun {
    std::size_t lo, hi;         // words[lo, hi)
};
inline constexpr int fwdmaxruns = 2 * fieldmax + 1;
const std::size_t *lookmatch(const fwdlookup &x, const field &f);
int lookruns(const fwdtable &t, const field &f, fwdrun (&out)[fwdmaxruns]);
void lookcount(const fwdtable &t, fwdrun r, std::size_t (&per)[nslots]);
