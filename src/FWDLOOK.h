// The tally's lookup of the forwarding list: every rule by its category,
// with the slot of the BBS table that its call sign names, so that the
// rules whose categories match a message's field are found as a few runs
// and counted per BBS, however many they are. FWDINS makes it anew whenever
// the list changes; the BBS table is loaded before the rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"

// A call sign or category as an integer, its key: its first 6 characters
// (fewer where a NUL comes first), one byte after another from the top of
// 48 bits down, NUL-padded. Keys order as their fields do, byte by byte,
// unsigned, a prefix first; no byte past the field's end is read.
inline std::uint64_t fieldkey(const char *s)
{
    std::uint64_t k = 0;
    for (int i = 0; i < 6 && s[i] != '\0'; ++i)
        k |= std::uint64_t{static_cast<unsigned char>(s[i])} << (40 - 8 * i);
    return k;
}

// The key of the first n characters (0 to 6) of the field of key k.
inline std::uint64_t keyhead(std::uint64_t k, int n) { return n == 0 ? 0 : k >> (48 - 8 * n) << (48 - 8 * n); }

// The field of a key, with its NUL.
inline void keyfield(std::uint64_t k, char (&f)[7])
{
    for (int i = 0; i < 6; ++i)
        f[i] = static_cast<char>(k >> (40 - 8 * i) & 0xFF);
    f[6] = '\0';
}

// An entry is one rule: the key of its category above, the slot of its BBS
// below (noslot where the table has none), so that entries ascend by
// category.
using fwdentry = std::uint64_t;
inline constexpr int noslot = nbbs;
inline constexpr int nslots = nbbs + 1;
inline fwdentry makeentry(std::uint64_t cat, int slot) { return cat << 8 | static_cast<unsigned>(slot); }
inline std::uint64_t entrycat(fwdentry e) { return e >> 8; }
inline int entryslot(fwdentry e) { return static_cast<int>(e & 0xFF); }

// Every fwdblock entries, how many of each slot stand before: the count of
// a long run of entries is then two rows and the entries at its ends.
inline constexpr std::size_t fwdblock = 256;

// The call signs of the BBS table, up to its first empty one, as keys in
// ascending order, each with its slot: the first that holds it, since a call
// sign that stands in two slots is found in the first. Ascending by key is
// the order of the list.
struct fwdnames {
    std::uint64_t key[nbbs] = {};
    int slot[nbbs] = {};
    int n = 0;
};

struct fwdlookup {
    const fwdentry *entries = nullptr;  // ascending
    std::size_t n = 0;
    const std::size_t (*before)[nslots] = nullptr;  // rows 0 to n / fwdblock
    // The entries from first[c] on have categories that begin with c or
    // above; first[256] is n.
    std::size_t first[257] = {};
    fwdnames names;             // the table as it was when the lookup was made
};
extern fwdlookup fwdlook;

// Making it. lookmake makes fwdlook of the n entries at e, ascending, whose
// slots are those of names, and keeps e; lookfromlist makes it from the
// list. Both give false, with fwdlook as it was, for want of memory; their
// memory is the list's (fwdnew). lookfree empties it. looknames gives the
// names of the BBS table as it stands, and lookslot the slot that holds the
// call sign of key call among them, noslot if none does.
bool lookmake(fwdentry *e, std::size_t n, const fwdnames &names);
bool lookfromlist();
void lookfree();
fwdnames looknames();
int lookslot(const fwdnames &t, std::uint64_t call);

// Asking it. lookmatch tells whether any rule's category matches the field
// f by the wildcard rule, and sets per[s] to how many of those rules name
// slot s. It puts together lookruns, which puts the runs of entries whose
// categories match f into out, disjoint and none empty, and gives their
// number, and lookcount, which adds to per[s] the number of entries of slot
// s in the run r.
struct fwdrun {
    std::size_t lo, hi;         // entries[lo, hi)
};
inline constexpr int fwdmaxruns = 13;
bool lookmatch(const fwdlookup &x, const char (&f)[7], std::size_t (&per)[nslots]);
int lookruns(const fwdlookup &x, const char (&f)[7], fwdrun (&out)[fwdmaxruns]);
void lookcount(const fwdlookup &x, fwdrun r, std::size_t (&per)[nslots]);
