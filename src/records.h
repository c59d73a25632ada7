// Records and globals shared by the modules of zephral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One record of VARN.MSG as it stands on disk: 138 bytes, little-endian,
// fields at fixed offsets. Decoded field by field by mdef_decode (ZEPHRAL),
// never by laying the struct over the bytes.
inline constexpr std::size_t recsize = 138;

struct mdef {
    std::uint16_t mmsgnr;       //   0
    char mmsgtype[3];           //   2  two characters and a NUL
    std::uint8_t pad;           //   5  alignment byte of the DOS compiler
    std::int16_t mmsgsize;      //   6
    char mmsgto[7];             //   8
    char mmsgfrom[7];           //  15
    char mmsgatbbs[39];         //  22  @BBS parts separated by "."
    char mmsgdate[7];           //  61
    char mmsgtitle[40];         //  68
    std::uint32_t mmsgbits;     // 108  forwarded-to mask, bit 31 - n for BBS n
    char mmhbbs[8];             // 112
    std::uint8_t mmsgtries;     // 120
    char mmsgbid[15];           // 121
    std::int16_t mmsglink;      // 136  next record of the chain
};

mdef mdef_decode(const unsigned char (&rec)[recsize]);

// One neighbour BBS. Counters and byte totals are 64-bit so that no station,
// however large, makes them wrap.
struct bbsb {
    std::uint32_t flags;        // forwarding mask, bit 31 - n for BBS number n
    char callsign[7];
    std::int64_t bdollar, bdollar_bytes;
    std::int64_t bpound, bpound_bytes;
    std::int64_t py, py_bytes;
    std::int64_t pf, pf_bytes;
    std::int64_t ubdollar, ubdollar_bytes;
    std::int64_t upn, upn_bytes;
};

inline constexpr int nbbs = 32;

// One forwarding rule: messages of category msgcat go to BBS bbscall.
struct mfwd {
    mfwd *link;
    char bbscall[7];
    char msgcat[7];
};

extern struct bbsb bbsb[nbbs];
extern mdef hdr;
extern mfwd *mfwd_head;
extern mfwd *mfwd_curr;

// The operations.
int zephral();                          // ZEPHRAL: the whole run
void zephral_reset();                   // ZEPHRAL: globals as at process start
void fwdreport(int active);             // ZEPHRAL
int varnbbsb();                         // VARNBBSB
int varnfwd();                          // VARNFWD
int fwdins(const char *bbs, const char *cat);   // FWDINS
int fwdfree();                          // FWDFREE
int compare(const char *string1, const char *string2);  // COMPARE
int fwdscan();                          // FWDSCAN

// A call sign or category as an integer: its first 6 characters (fewer
// where a NUL comes first), one byte after another from the top of 48 bits
// down, NUL-padded. Keys order as their fields do, byte by byte, unsigned, a
// prefix first; no byte past the field's end is read.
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

// Loading a whole forwarding file (FWDINS): fwdadd takes a rule, as keys,
// fwdsort puts every rule taken into its place in the list at once and
// makes the tally's lookup, and fwddrop forgets the rules taken. fwdadd and
// fwdsort give 1 after the out-of-memory message; the list is then as it
// was before the file.
int fwdadd(std::uint64_t bbs, std::uint64_t cat);
// The rules that fwdadd takes before its buffer is first sorted.
inline constexpr std::size_t fwdfirstroom = 131072;
int fwdsort();
void fwddrop();

// Releases one node of the list (FWDINS): one that fwdins allocated alone at
// once, one of those that fwdsort laid out together with the last of them.
// fwdunindex empties the lookup, as for an empty list.
void fwdnodefree(mfwd *p);
void fwdunindex();

// The tally's lookup of the list (FWDINS keeps it in step with the list).
// An entry is one rule: the key of its category above, the slot of the BBS
// table that its call sign names below (noslot where the table has none), so
// that entries ascend by category. The BBS table is loaded before the rules.
using fwdentry = std::uint64_t;
inline constexpr int noslot = nbbs;
inline constexpr int nslots = nbbs + 1;
inline fwdentry makeentry(std::uint64_t cat, int slot) { return cat << 8 | static_cast<unsigned>(slot); }
inline std::uint64_t entrycat(fwdentry e) { return e >> 8; }
inline int entryslot(fwdentry e) { return static_cast<int>(e & 0xFF); }

// Every fwdblock entries, how many of each slot stand before: the count of
// a long run of entries is then two rows and the entries at its ends.
inline constexpr std::size_t fwdblock = 256;
struct fwdlookup {
    const fwdentry *entries = nullptr;  // ascending
    std::size_t n = 0;
    const std::size_t (*before)[nslots] = nullptr;  // rows 0 to n / fwdblock
    // The entries from first[c] on have categories that begin with c or
    // above; first[256] is n.
    std::size_t first[257] = {};
    // The slots that rules name, by call sign: the order of the list.
    int byname[nbbs] = {};
    int nnamed = 0;
};
extern fwdlookup fwdindex;

// The tally's two questions (FWDSCAN). fwdmatches puts the runs of entries
// whose categories match the field f by the wildcard rule into out,
// disjoint and none empty, and gives their number; fwdcount adds to per[s]
// the number of entries of slot s in the run r.
struct fwdrun {
    std::size_t lo, hi;         // entries[lo, hi)
};
inline constexpr int fwdmaxruns = 13;
int fwdmatches(const fwdlookup &x, const char (&f)[7], fwdrun (&out)[fwdmaxruns]);
void fwdcount(const fwdlookup &x, fwdrun r, std::size_t (&per)[nslots]);

// All memory of the forwarding list, its nodes, the rules taken while a
// file loads and the lookup, is allocated and released through these, so
// that a test can make the n-th allocation fail as a full heap would. Set
// both or neither.
extern void *(*fwdmem_alloc)(std::size_t);
extern void (*fwdmem_release)(void *);
