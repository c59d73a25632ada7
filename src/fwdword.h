// A forwarding rule as the loader and the tally's lookup hold it: one 64-bit
// word of its category and its call sign's number.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records.h"

// Eight bytes at a time: the high bit of each byte of v that is below c
// (1 to 0x80), as an unsigned byte.
inline std::uint64_t bytesbelow(std::uint64_t v, unsigned c)
{
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x80 * ones;
    return ~(((v & ~highs) + (0x80 - c) * ones) | v) & highs;
}

// A field as an integer, its key: its characters before the first NUL, at
// most fieldmax, one byte after another from the top of 48 bits down,
// NUL-padded. Keys order as their fields do, byte by byte, unsigned, a
// prefix first.
inline std::uint64_t fieldkey(const char *s)
{
    std::uint64_t k = 0;
    for (int i = 0; i < fieldmax && s[i] != '\0'; ++i)
        k |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * (fieldmax - 1 - i));
    return k;
}

// The top bits of a key's hash, for a table of 2^bits places: its
// product with 2^64 divided by the golden ratio, which spreads keys that
// differ in their last characters alone.
inline std::size_t keyhash(std::uint64_t k, int bits)
{
    return static_cast<std::size_t>(k * UINT64_C(0x9E3779B97F4A7C15) >> (64 - bits));
}

// The key of the first n characters (0 to fieldmax) of the field of key k.
inline std::uint64_t keyhead(std::uint64_t k, int n)
{
    int below = 8 * (fieldmax - n);
    return n == 0 ? 0 : k >> below << below;
}

// The field of a key, with its NUL: the key's bytes from the top, in the
// order of memory.
inline void keyfield(std::uint64_t k, field &f)
{
    std::uint64_t v = k << (64 - 8 * fieldmax);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(f, &v, sizeof f);
}

// A rule's word: the key of its category above, the number of its call sign
// in a table of call signs below. Words ascend by category.
using fwdword = std::uint64_t;
inline constexpr int callbits = 16;
inline constexpr std::uint64_t callmask = (std::uint64_t{1} << callbits) - 1;
// Numbers run from 0 to maxcalls - 1, so that no word is all ones.
inline constexpr std::size_t maxcalls = callmask;
inline fwdword makeword(std::uint64_t cat, std::size_t call) { return cat << callbits | call; }
inline std::uint64_t wordcat(fwdword w) { return w >> callbits; }
inline std::size_t wordcall(fwdword w) { return static_cast<std::size_t>(w & callmask); }
