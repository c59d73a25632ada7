// Records and globals shared by the modules of zephral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// A call sign or a category holds at most fieldmax characters; its field
// has a byte more, for the NUL.
inline constexpr int fieldmax = 6;
using field = char[fieldmax + 1];

// The characters of s before its first NUL, at most fieldmax.
inline int fieldlen(const char *s)
{
    int n = 0;
    while (n < fieldmax && s[n] != '\0')
        ++n;
    return n;
}

// One neighbour BBS. Counters and byte totals are 64-bit so that no station,
// however large, makes them wrap.
struct bbsb {
    std::uint32_t flags;        // forwarding mask, bit 31 - n for BBS number n
    field callsign;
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
    field bbscall;
    field msgcat;
};

// The list's order, by call sign and then category, each compared as
// unsigned bytes, a prefix first: negative, zero or positive as (bbs, cat)
// sorts before, with or after the node's pair.
inline int listorder(const char *bbs, const char *cat, const mfwd &node)
{
    int bbscomp = std::strcmp(bbs, node.bbscall);
    int catcomp = std::strcmp(cat, node.msgcat);
    return bbscomp != 0 ? bbscomp : catcomp;
}

extern struct bbsb bbsb[nbbs];
// The table, as the report and the tally see it, ends at its first slot
// whose call sign is empty: the slots before it.
inline int bbsused()
{
    int j = 0;
    while (j < nbbs && bbsb[j].callsign[0] != '\0')
        ++j;
    return j;
}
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
