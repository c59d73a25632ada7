// Records and globals shared by the modules of zephral.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

// The run's one large piece of memory, the buffer that the walk reads
// VARN.MSG into (ZEPHRAL), large enough for the farthest record a chain can
// name. fwdsort works in it before the walk: a page costs more to touch
// for the first time than the sort costs to run, and the walk touches
// these pages anyway.
inline constexpr std::size_t msgcap = 6 + recsize * 32768;
extern std::uint64_t workarea[(msgcap + 7) / 8];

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

// Every message and the report go to zout (standard output in the program);
// zprint remembers the first failed write for the exit status.
extern std::FILE *zout;
extern int zout_errno;
void zprint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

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

// Every node of the forwarding list is allocated and released through these
// (by default from blocks of the heap), so that a test can make the n-th
// allocation fail as a full heap would. Set both or neither.
extern void *(*fwdmem_alloc)(std::size_t);
extern void (*fwdmem_release)(void *);

// Loading many rules at once (FWDINS): fwdadd takes a rule as it comes, its
// two fields as fwdkey packs them, with the same result and message as
// fwdins; fwdsort puts every rule taken into its place in the list.
int fwdadd(std::uint64_t bbs, std::uint64_t cat);
void fwdsort();

// fwdscan keeps an index of the list and of the call signs of the table,
// made anew when this count has changed: whatever changes either raises it.
extern unsigned long fwdgen;

// Sorts n words ascending, a pass over each of their bytes that is not the
// same in all; scratch has room for n words.
void fwdkeysort(std::uint64_t *w, std::uint64_t *scratch, std::size_t n);

// FWDSCAN: fwdsort hands over the list it has just made out of an empty
// one, as the words it sorted: one per rule, by category (fwdkey) in the
// top six bytes, the rank of the rule's call sign among calls (fwdkeys,
// ascending) in the low two. fwdscan builds its index from them as long as
// fwdgen has not changed since.
void fwdloaded(std::vector<std::uint64_t> &&rules, std::vector<std::uint64_t> &&calls);

// A call sign or category field, NUL-padded, packed into an integer from
// the top byte down: the integers order as the strings do, byte by byte,
// unsigned, a prefix first. Its 6 characters take the top six bytes.
inline std::uint64_t fwdkey(const char (&s)[7])
{
    // Two overlapping 4-byte loads: a 6-byte copy would go through memory.
    std::uint32_t lo, hi;
    std::memcpy(&lo, s, 4);
    std::memcpy(&hi, s + 2, 4);
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(std::uint64_t{lo} | std::uint64_t{hi} << 16);
    else
        return std::uint64_t{lo} << 32 | std::uint64_t{hi & 0xFFFF} << 16;
}

// The first n bytes at s (n at most 6) packed as fwdkey packs a field; the
// 8 bytes from s on are read.
inline std::uint64_t fwdkeyat(const void *s, std::size_t n)
{
    std::uint64_t x;
    std::memcpy(&x, s, 8);
    if constexpr (std::endian::native == std::endian::little)
        x = __builtin_bswap64(x);
    return n == 0 ? 0 : x & ~UINT64_C(0) << (64 - 8 * n);
}

// The field whose fwdkey has the top six bytes of k.
inline void fwdunkey(std::uint64_t k, char (&f)[7])
{
    if constexpr (std::endian::native == std::endian::little)
        k = __builtin_bswap64(k);
    std::memcpy(f, &k, 6);
    f[6] = '\0';
}
