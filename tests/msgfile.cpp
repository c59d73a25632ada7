/*
 * Builds a VARN.MSG in memory: chain numbers and links the messages, msgfile places each record at
 * its index behind a 6-byte head, and record writes the fields, numbers in little-endian, into
 * bytes that start as NUL.
 */
#include "msgfile.h"

namespace zt {

namespace {

void put_text(std::string &rec, std::size_t off, std::size_t len, const std::string &s)
{
    for (std::size_t i = 0; i < len && i < s.size(); ++i)
        rec[off + i] = s[i];
}

void put_le(std::string &rec, std::size_t off, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        rec[off + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::string record(const msg &m)
{
    std::string r(138, '\0');
    put_text(r, 2, 3, m.type);
    put_le(r, 6, static_cast<std::uint16_t>(m.size), 2);
    put_text(r, 8, 7, m.to);
    put_text(r, 15, 7, m.from);
    put_text(r, 22, 39, m.atbbs);
    put_text(r, 61, 7, "261222");
    put_text(r, 68, 40, m.title);
    put_le(r, 108, m.bits, 4);
    put_le(r, 136, static_cast<std::uint16_t>(m.link), 2);
    return r;
}

std::string msgfile(std::int16_t head, const std::map<int, msg> &records)
{
    std::string f(6, '\0');
    put_le(f, 0, static_cast<std::uint16_t>(head), 2);
    for (const auto &[k, m] : records) {
        // Record 1 begins at byte 6 + 138 = 144, so the file of a chain, which numbers from 1,
        // holds 138 zero bytes for record 0.
        std::size_t at = 6 + 138 * static_cast<std::size_t>(k);
        if (f.size() < at + 138)
            f.resize(at + 138, '\0');
        f.replace(at, 138, record(m));
    }
    return f;
}

std::string chain(const std::vector<msg> &msgs)
{
    std::map<int, msg> recs;
    int k = 1;
    for (msg m : msgs) {
        // The last message links to the closing record added below: two messages give the links 2,
        // 3 and 0.
        m.link = static_cast<std::int16_t>(k + 1);
        recs[k++] = m;
    }
    msg last;
    last.type = "XX";
    last.link = 0;
    recs[k] = last;
    return msgfile(1, recs);
}

} // namespace zt
