// VARN.MSG written as exact bytes, for the tests and the fuzzer's seeds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zt {

// One VARN.MSG record. Text fields are written as given, cut to their field
// and NUL-padded; a value as long as its field leaves no NUL.
struct msg {
    std::string type = "B$";
    std::string to = "ALL";
    std::string atbbs;
    std::uint32_t bits = 0;
    std::int16_t size = 0;
    std::int16_t link = 0;
    std::string from = "N0CALL";
    std::string title = "A MESSAGE";
};

std::string record(const msg &m);

// A VARN.MSG with the given head and the records at their indexes; indexes
// not given up to the highest one are zero records.
std::string msgfile(std::int16_t head, const std::map<int, msg> &records);

// A chain: head 1, records 1..n linked in order, closed by a record of type
// "XX" that carries nothing (the last record of a chain is never tallied).
std::string chain(const std::vector<msg> &msgs);

} // namespace zt
