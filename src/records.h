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
void fwdnodefree(mfwd *p);

// All memory of the forwarding list, its nodes, the rules taken while a
// file loads and the lookup, is allocated and released through these, so
// that a test can make the n-th allocation fail as a full heap would. Set
// both or neither.
extern void *(*fwdmem_alloc)(std::size_t);
extern void (*fwdmem_release)(void *);

// Room for n objects of T from the list's memory, uninitialised; null when
// there is none.
template <class T> T *fwdnew(std::size_t n)
{
    if (n > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T *>(fwdmem_alloc(n > 0 ? n * sizeof(T) : 1));
}
