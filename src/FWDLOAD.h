// Loading a whole forwarding file at once. A hub has tens of thousands of
// rules, and fwdins, which walks the list from its head for each, would
// take time growing with their square: the file's rules are taken as words
// instead, sorted once, and laid out as the list's nodes together, in list
// order. A load that runs out of memory leaves the list as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fwdword.h"
#include "records.h"

// The rules that a loader takes before it first rids them of duplicates:
// from then on its memory follows the distinct rules, not the file's lines.
inline constexpr std::size_t fwdfirstroom = 131072;

// A free place of the loader's table of call signs.
inline constexpr fwdword nocall = ~fwdword{0};

// Each gives false for want of memory; the loader then holds nothing more.
class fwdloader {
public:
    // bytes: the size of the file, which holds no more rules than that.
    explicit fwdloader(std::uint64_t bytes) : firstroom_(bytes < fwdfirstroom ? bytes : fwdfirstroom) {}
    ~fwdloader() { fail(); }
    fwdloader(const fwdloader &) = delete;
    fwdloader &operator=(const fwdloader &) = delete;

    // The rules after this are of the call sign of key call.
    bool header(std::uint64_t call);
    // A rule of the last header's call sign, of the category of key cat.
    bool rule(std::uint64_t cat)
    {
        if (nwords_ == room_ && !makeroom())
            return fail();
        words_[nwords_++] = makeword(cat, call_);
        return true;
    }
    // Puts the rules taken into the list, with those that it holds, and
    // makes the tally's lookup.
    bool finish();

private:
    bool fail();
    bool rehash();
    bool makeroom();
    bool compact();
    mfwd *layout();
    bool settle();

    // The call signs of the headers so far, numbered as they came: an open
    // hash of callroom_ places, each a call sign's key and number as a word
    // holds a category and a call sign's number, or nocall.
    fwdword *calls_ = nullptr;
    std::size_t ncalls_ = 0, callroom_ = 0, call_ = 0;
    // The rules taken, room_ of them, the first nsorted_ sorted and none
    // of those twice, and as many more for sorting them.
    fwdword *words_ = nullptr, *scratch_ = nullptr;
    std::size_t nwords_ = 0, nsorted_ = 0, room_ = 0, firstroom_;
    // Where more call signs come than a word can number, the rules taken
    // so far are settled here, nodes each alone, in list order.
    mfwd *settled_ = nullptr;
};
