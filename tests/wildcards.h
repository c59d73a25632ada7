// Cases of the category wildcard, for compare and for the differential
// model's rule: "*" in either string stands for one or more characters, and
// the first difference decides. Each pair holds the other way round too:
// the rule is symmetric.
#pragma once

namespace zt {

struct wildcase {
    const char *s1, *s2;
    int result;   // 0 match, 1 no match
};

inline constexpr wildcase wildcases[] = {
    {"TX", "TX", 0},
    {"", "", 0},
    {"*", "*", 0},
    {"T*", "TX", 0},
    {"*", "USA", 0},
    {"ALLUS", "ALL*", 0},
    {"W*X", "WAB", 0},     // only the first difference counts
    {"TA", "T*X", 0},
    {"TX ", "TX*", 0},
    {"\xC4", "*", 0},
    {"T*", "T", 1},        // "*" never stands for nothing
    {"*", "", 1},
    {"TX", "TX*", 1},
    {"TX", "TXA", 1},
    {"T*", "T**", 1},
    {"*X", "*", 1},        // equal "*" passed over, then the category ends
    {"A*", "B*", 1},
    {"T*X", "T*Y", 1},
    {"TX", "tx", 1},
    {"TX ", "TX", 1},
    {"", "A", 1},
};

} // namespace zt
