// The run: banner, the BBS table and the forwarding rules, the walk of the
// message chain in VARN.MSG, and the report.
#include <algorithm>
#include <bitset>
#include <cinttypes>
#include <cstring>

#include "messages.h"
#include "output.h"
#include "platform.h"
#include "records.h"

mdef hdr;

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

// Record k starts at byte 6 + 138 k. A link names records 1 to 2000, so
// that the chain reads no record beyond byte msgcap but its head, which may
// be any of records 0 to 32,767.
constexpr int lastlinked = 2000;
constexpr std::size_t msgcap = 6 + recsize * (lastlinked + 1);

// VARN.MSG as read in one pass, up to msgcap: the walk then reaches every
// record by its position in memory instead of a seek and a read per record.
// The file is read, not mapped: the station's mail program may shorten it
// meanwhile. Static, so that no run ends for want of heap here; only the
// pages that the file fills are ever touched.
class msgbytes {
public:
    enum class got { record, nothing, part, failed };

    // False on a read error.
    bool load(stationfile &f)
    {
        if (!readall(f, data_, msgcap, len_))
            return false;
        size_ = len_ < msgcap ? len_ : std::max<std::uint64_t>(len_, f.size());
        return true;
    }

    // The file's size: as read, or as it was opened where it goes on.
    std::uint64_t size() const { return size_; }
    const unsigned char *data() const { return data_; }

    // Record k into hdr. A record that starts at or past the end of the
    // file gives nothing, and hdr all zero, as if never read: its link 0
    // ends the chain. A head beyond msgcap is read from f where it stands.
    got record(stationfile &f, std::size_t k) const
    {
        std::size_t fileloc = 6 + recsize * k, n = 0;
        unsigned char rec[recsize];
        if (fileloc < len_) {
            n = std::min(len_ - fileloc, recsize);
            std::memcpy(rec, data_ + fileloc, n);
        } else if (fileloc >= msgcap && len_ == msgcap) {
            if (!f.seek(fileloc) || !readall(f, rec, recsize, n))
                return got::failed;
        }
        if (n == 0) {
            hdr = {};
            return got::nothing;
        }
        if (n < recsize)
            return got::part;
        hdr = mdef_decode(rec);
        return got::record;
    }

private:
    // Reads into buf until its n bytes are there or the file ends; got is
    // how many came. False on a read error.
    static bool readall(stationfile &f, unsigned char *buf, std::size_t n, std::size_t &got)
    {
        for (got = 0; got < n;) {
            long r = f.read(buf + got, n - got);
            if (r < 0)
                return false;
            if (r == 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

    static unsigned char data_[msgcap];
    std::size_t len_ = 0;
    std::uint64_t size_ = 0;
};

unsigned char msgbytes::data_[msgcap];

// A head record past the end of a VARN.MSG that holds more than its 6 bytes
// of header: a file cut short, whose report counts nothing.
struct cutfile {
    bool cut = false;
    std::int64_t head = 0, size = 0;
};

// Walks the chain from its head. Every record of it is an active message;
// all but the last are tallied. A link names records 1 to 2000, so a chain
// that reads no record twice ends after at most 2001 records.
int msgwalk(stationfile &msgindex, int &active, cutfile &cut)
{
    msgbytes file;
    if (!file.load(msgindex))
        return zfailfile(msg_eof, file_msg, msgindex);
    const decimal size(static_cast<std::int64_t>(file.size()));
    if (file.size() < 2)
        return zfail(msg_eof, why_nohead, size.c_str());
    auto head = static_cast<std::int16_t>(u16(file.data()));
    if (head < 0)
        return zfail(msg_chain, why_neghead, decimal(head).c_str());
    switch (file.record(msgindex, static_cast<std::size_t>(head))) {
    case msgbytes::got::failed:
        return zfailfile(msg_eof, file_msg, msgindex);
    case msgbytes::got::part:
        return zfail(msg_eof, why_headcut, decimal(head).c_str(), size.c_str());
    case msgbytes::got::nothing:    // past the end: one active message, nothing tallied
        cut = {file.size() > 6, head, static_cast<std::int64_t>(file.size())};
        break;
    case msgbytes::got::record:
        break;
    }
    // Static, so that it needs little stack.
    static std::bitset<32768> seen;
    seen.reset();
    seen[static_cast<std::size_t>(head)] = true;
    active = 1;
    for (std::size_t k = static_cast<std::size_t>(head); hdr.mmsglink > 0 && hdr.mmsglink <= lastlinked;) {
        fwdscan();
        auto next = static_cast<std::size_t>(hdr.mmsglink);
        // A failure tells the record, and the record whose link named it.
        auto to = [next] { return decimal(static_cast<std::int64_t>(next)); };
        auto from = [&] { return decimal(static_cast<std::int64_t>(k)); };
        if (seen[next])
            return zfail(msg_chain, why_loop, to().c_str(), from().c_str());
        seen[next] = true;
        // A linked record lies within the bytes read: no read of it fails.
        msgbytes::got r = file.record(msgindex, next);
        if (r != msgbytes::got::record)
            return zfail(msg_eof, r == msgbytes::got::nothing ? why_linkpast : why_linkcut, to().c_str(),
                         from().c_str(), size.c_str());
        k = next;
        ++active;
    }
    return 0;
}

} // namespace

void fwdreport(int active)
{
    zprint("         ----------- Delivered -----------  ---- Undelivered\n");
    zprint("BBS Call       B$       B#      PF      PY        B$      PN\n\n");
    for (int j = 0, n = bbsused(); j < n; ++j) {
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
    if (varnfwd() != 0)
        return 1;

    int active = 0;
    cutfile cut;
    {
        stationfile msgindex("varn.msg");
        if (!msgindex.is_open())
            return zfailfile(msg_open_msg, file_msg, msgindex);
        if (msgwalk(msgindex, active, cut) != 0)
            return 1;
    }
    fwdfree();
    fwdreport(active);
    if (cut.cut)
        ztell(warn_headpast, decimal(cut.head).c_str(), decimal(cut.size).c_str());
    return 0;
}

void zephral_reset()
{
    fwdfree();
    zout_errno = 0;
    std::memset(bbsb, 0, sizeof bbsb);
    hdr = {};
    mfwd_curr = nullptr;
    readfail = readcount = 0;
}
