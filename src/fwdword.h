// A forwarding rule as the loader and the tally's lookup hold it: one 64-bit
// word of its category and its call sign.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records.h"

// The bytes of v in the other order: one instruction where the compiler
// has it.
inline std::uint64_t byteswap64(std::uint64_t v)
{
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    v = (v & 0x00FF00FF00FF00FF) << 8 | (v >> 8 & 0x00FF00FF00FF00FF);
    v = (v & 0x0000FFFF0000FFFF) << 16 | (v >> 16 & 0x0000FFFF0000FFFF);
    return v << 32 | v >> 32;
#endif
}

// 8 bytes as an integer whose top byte is the first, and back.
inline std::uint64_t frombytes(const unsigned char (&b)[8])
{
    std::uint64_t v;
    std::memcpy(&v, b, sizeof v);
    return std::endian::native == std::endian::little ? byteswap64(v) : v;
}
inline void tobytes(std::uint64_t v, unsigned char (&b)[8])
{
    v = std::endian::native == std::endian::little ? byteswap64(v) : v;
    std::memcpy(b, &v, sizeof v);
}

// A field as an integer, its key: its characters before the first NUL, at
// most fieldmax, one byte after another from the top of 48 bits down,
// NUL-padded. Keys order as their fields do, byte by byte, unsigned, a
// prefix first.
template <std::size_t N> inline std::uint64_t fieldkey(const char (&s)[N])
{
    static_assert(N > fieldmax);
    unsigned char b[8] = {};
    std::memcpy(b, s, N < sizeof b ? N : sizeof b);
    std::uint64_t v = frombytes(b);
    // The high bit of every NUL, spread to every byte after the first one:
    // those bytes go, and the two that follow the field.
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7F;
    std::uint64_t nul = ~(((v & lows) + lows) | v | lows);
    nul |= nul >> 8;
    nul |= nul >> 16;
    nul |= nul >> 32;
    return (v & ~((nul >> 7) * 0xFF)) >> (64 - 8 * fieldmax);
}

// The key of the first n characters (0 to fieldmax) of the field of key k.
inline std::uint64_t keyhead(std::uint64_t k, int n)
{
    int below = 8 * (fieldmax - n);
    return n == 0 ? 0 : k >> below << below;
}

// The field of a key, with its NUL.
inline void keyfield(std::uint64_t k, field &f)
{
    unsigned char b[8];
    tobytes(k << (64 - 8 * fieldmax), b);
    std::memcpy(f, b, sizeof f);
}

// A rule's word: the key of its category above, the number of its call sign
// in a table of call signs below. Words ascend by category.
// Numbers run from 0 to maxcalls - 1, so that no word is all ones.
using fwdword = std::uint64_t;
inline constexpr int callbits = 16;
inline constexpr std::size_t maxcalls = (std::size_t{1} << callbits) - 1;
inline fwdword makeword(std::uint64_t cat, std::size_t call) { return cat << callbits | call; }
inline std::uint64_t wordcat(fwdword w) { return w >> callbits; }
inline std::size_t wordcall(fwdword w) { return static_cast<std::size_t>(w & maxcalls); }
