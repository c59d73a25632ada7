// One fuzz input is one station: the three files, any of them missing, and
// optionally one allocation of the forwarding list that fails as on a full
// heap and one read of a station file that fails as on a bad sector.
//
// Layout, integers little-endian:
//   byte 0      bit 0: varnbbsb.dat exists, bit 1: varn.fwd exists,
//               bit 2: varn.msg exists, bit 3: an allocation fails,
//               bit 4: unused; ignored, as some stored inputs have it set;
//               bits 5 to 7: when not 0, the number of the read of a
//               station file that fails (1 to 7, counted over the run in
//               the order of the reads)
//   byte 1      with bit 3: the number of the forwarding list's allocation
//               that fails, 0 being the first; ignored otherwise
//   bytes 2-5   length of varnbbsb.dat
//   bytes 6-9   length of varn.fwd
//   then        the bytes of varnbbsb.dat, then those of varn.fwd; all the
//               rest is varn.msg
// A missing file takes no bytes, whatever its length says. A length is cut
// to what the input still holds, and a header cut short reads as zeros, so
// every input is a station.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zfuzz {

inline constexpr std::size_t header_size = 10;

struct station {
    std::optional<std::string> bbs, fwd, msg;
    std::optional<unsigned> failing_alloc;    // index of the allocation refused
    unsigned failing_read = 0;                // 1 to 7; 0: none
};

inline station unpack(const std::uint8_t *data, std::size_t size)
{
    auto at = [&](std::size_t i) -> std::uint32_t { return i < size ? data[i] : 0; };
    auto u32 = [&](std::size_t i) { return at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24; };
    std::uint32_t flags = at(0);
    station s;
    if (flags & 8)
        s.failing_alloc = at(1);
    s.failing_read = flags >> 5 & 7;
    std::size_t pos = size < header_size ? size : header_size;
    auto take = [&](std::size_t want) {
        std::size_t n = want < size - pos ? want : size - pos;
        std::string bytes(reinterpret_cast<const char *>(data) + pos, n);
        pos += n;
        return bytes;
    };
    if (flags & 1)
        s.bbs = take(u32(2));
    if (flags & 2)
        s.fwd = take(u32(6));
    if (flags & 4)
        s.msg = take(size - pos);
    return s;
}

inline std::string pack(const station &s)
{
    std::string out(header_size, '\0');
    auto put32 = [&](std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = static_cast<char>((s.bbs ? 1 : 0) | (s.fwd ? 2 : 0) | (s.msg ? 4 : 0) | (s.failing_alloc ? 8 : 0) |
                              (s.failing_read & 7) << 5);
    out[1] = static_cast<char>(s.failing_alloc.value_or(0) & 0xFF);
    if (s.bbs) {
        put32(2, s.bbs->size());
        out += *s.bbs;
    }
    if (s.fwd) {
        put32(6, s.fwd->size());
        out += *s.fwd;
    }
    if (s.msg)
        out += *s.msg;
    return out;
}

} // namespace zfuzz
