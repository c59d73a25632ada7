// The run: banner, the BBS table and the forwarding rules, the walk of the
// message chain in VARN.MSG, and the report.
#include <bitset>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "CFGLINE.h"
#include "records.h"

mdef hdr;
std::FILE *zout = stdout;
int zout_errno;

void zprint(const char *fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    int n = std::vfprintf(zout, fmt, ap);
    va_end(ap);
    if (n < 0 && zout_errno == 0)
        zout_errno = errno != 0 ? errno : EIO;
}

namespace {

std::uint16_t u16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t u32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

template <std::size_t N> void bytes(char (&field)[N], const unsigned char *p)
{
    std::memcpy(field, p, N);
}

} // namespace

mdef mdef_decode(const unsigned char (&rec)[recsize])
{
    mdef m{};
    m.mmsgnr = u16(rec + 0);
    bytes(m.mmsgtype, rec + 2);
    m.pad = rec[5];
    m.mmsgsize = static_cast<std::int16_t>(u16(rec + 6));
    bytes(m.mmsgto, rec + 8);
    bytes(m.mmsgfrom, rec + 15);
    bytes(m.mmsgatbbs, rec + 22);
    bytes(m.mmsgdate, rec + 61);
    bytes(m.mmsgtitle, rec + 68);
    m.mmsgbits = u32(rec + 108);
    bytes(m.mmhbbs, rec + 112);
    m.mmsgtries = rec[120];
    bytes(m.mmsgbid, rec + 121);
    m.mmsglink = static_cast<std::int16_t>(u16(rec + 136));
    return m;
}

namespace {

const char eofmsg[] = "Unexpected EOF in VARN.MSG - program terminated\n";
const char chainmsg[] = "Bad message chain in VARN.MSG - program terminated\n";

enum class got { record, nothing, part };

// Reads the record with index k by an absolute seek. Record k starts at byte
// 6 + 138 k; with a 16-bit index that is below 2^32 and needs no range check.
got readrec(std::FILE *msgindex, long k)
{
    std::int32_t fileloc = static_cast<std::int32_t>(k * static_cast<long>(recsize) + 6);
    unsigned char rec[recsize];
    if (std::fseek(msgindex, fileloc, SEEK_SET) != 0)
        return got::part;
    std::size_t n = std::fread(rec, 1, recsize, msgindex);
    if (n == recsize) {
        hdr = mdef_decode(rec);
        return got::record;
    }
    return n == 0 && !std::ferror(msgindex) ? got::nothing : got::part;
}

// Walks the chain from its head. Every record of it is an active message;
// all but the last are tallied. A link names records 1 to 2000, so a chain
// that reads no record twice ends after at most 2001 records.
int msgwalk(std::FILE *msgindex, int &active)
{
    unsigned char two[2];
    if (std::fread(two, 1, 2, msgindex) != 2) {
        zprint(eofmsg);
        return 1;
    }
    auto head = static_cast<std::int16_t>(u16(two));
    if (head < 0) {
        zprint(chainmsg);
        return 1;
    }
    // A head record that lies wholly past the end of the file leaves hdr as
    // it was, zero, with link 0: one active message, nothing tallied.
    if (readrec(msgindex, head) == got::part) {
        zprint(eofmsg);
        return 1;
    }
    std::bitset<32768> seen;
    seen.set(static_cast<std::size_t>(head));
    active = 1;
    while (hdr.mmsglink > 0 && hdr.mmsglink <= 2000) {
        fwdscan();
        auto next = static_cast<std::size_t>(hdr.mmsglink);
        if (seen.test(next)) {
            zprint(chainmsg);
            return 1;
        }
        seen.set(next);
        if (readrec(msgindex, hdr.mmsglink) != got::record) {
            zprint(eofmsg);
            return 1;
        }
        ++active;
    }
    return 0;
}

} // namespace

void fwdreport(int active)
{
    zprint("         ----------- Delivered -----------  ---- Undelivered\n");
    zprint("BBS Call       B$       B#      PF      PY        B$      PN\n\n");
    for (int j = 0; j < nbbs && bbsb[j].callsign[0] != '\0'; ++j) {
        const struct bbsb &b = bbsb[j];
        zprint("%-8s %8" PRId64 " %8" PRId64 " %7" PRId64 " %7" PRId64 " %9" PRId64 " %7" PRId64 "\n",
               b.callsign, b.bdollar, b.bpound, b.pf, b.py, b.ubdollar, b.upn);
        zprint("         %8" PRId64 " %8" PRId64 " %7" PRId64 " %7" PRId64 " %9" PRId64 " %7" PRId64 "\n\n",
               b.bdollar_bytes, b.bpound_bytes, b.pf_bytes, b.py_bytes, b.ubdollar_bytes, b.upn_bytes);
    }
    zprint("Active messages = %d\n\n", active);
    zprint("----------------- VARN Mail Analysis End -------------------\n\n");
}

int zephral()
{
    zprint("\n\n------------- VARN Mail Forwarding Statistics --------------");
    zprint("\n                    ZEPHRAL 1.1 by QX0QX\n\n");

    if (varnbbsb() != 0)
        return 1;
    mfwd_head = nullptr;
    if (varnfwd() != 0)
        return 1;

    int active = 0;
    {
        fileptr msgindex(std::fopen("varn.msg", "rb"));
        if (!msgindex) {
            zprint("Cannot open VARN.MSG\n");
            return 1;
        }
        if (msgwalk(msgindex.get(), active) != 0)
            return 1;
    }
    fwdfree();
    fwdreport(active);
    return 0;
}

void zephral_reset()
{
    fwdfree();
    std::memset(bbsb, 0, sizeof bbsb);
    hdr = {};
    mfwd_curr = nullptr;
}
