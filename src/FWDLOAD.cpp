#include "FWDLOAD.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "FWDLOOK.h"
#include "fwdmem.h"

namespace {

// Sorts w[0, n) ascending, with room for n more at scratch: a radix sort, 11
// bits at a time from the lowest; a digit that is the same in every word
// takes no pass. Words all the same, as a file of one rule over and over
// gives, are sorted already.
void sortwords(fwdword *w, fwdword *scratch, std::size_t n)
{
    if (std::all_of(w, w + n, [&](fwdword v) { return v == w[0]; }))
        return;
    constexpr int digit = 11, digits = (64 + digit - 1) / digit;
    constexpr std::size_t radix = std::size_t{1} << digit;
    std::size_t count[digits][radix] = {};
    // Unrolled also at -O2, as a distribution builds: a loop of its own
    // made 7 % of the packaged program's instructions on a hub.
    for (std::size_t i = 0; i < n; ++i)
#pragma GCC unroll digits
        for (int d = 0; d < digits; ++d)
            ++count[d][w[i] >> digit * d & (radix - 1)];
    fwdword *from = w, *to = scratch;
    for (int d = 0; d < digits; ++d) {
        std::size_t *at = count[d];
        if (at[from[0] >> digit * d & (radix - 1)] == n)
            continue;
        for (std::size_t v = 0, sum = 0; v < radix; ++v)
            sum += std::exchange(at[v], sum);
        for (std::size_t i = 0; i < n; ++i)
            to[at[from[i] >> digit * d & (radix - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != w)
        std::copy(from, from + n, w);
}

// Where the call sign of key call stands in the table of room places, or
// the free place where it would.
std::size_t place(const fwdword *calls, std::size_t room, std::uint64_t call)
{
    std::size_t h = keyhash(call, std::countr_zero(room));
    while (calls[h] != nocall && wordcat(calls[h]) != call)
        h = (h + 1) & (room - 1);
    return h;
}

// The tally's lookup made anew from the list at head, whose call signs are
// numbered by their slots. False for want of memory, the lookup then as it
// was.
bool lookfromlist(const mfwd *head)
{
    std::size_t n = 0;
    for (const mfwd *p = head; p != nullptr; p = p->link)
        ++n;
    auto *w = fwdnew<fwdword>(n), *scratch = fwdnew<fwdword>(n);
    auto *slot = fwdnew<unsigned char>(nslots);
    bool ok = w != nullptr && scratch != nullptr && slot != nullptr;
    if (ok) {
        for (int c = 0; c < nslots; ++c)
            slot[c] = static_cast<unsigned char>(c);
        const fwdnames names = looknames();
        std::size_t i = 0, c = 0;
        for (const mfwd *p = head, *prev = nullptr; p != nullptr; prev = p, p = p->link) {
            if (prev == nullptr || std::strcmp(p->bbscall, prev->bbscall) != 0)
                c = static_cast<std::size_t>(lookslot(names, fieldkey(p->bbscall)));
            w[i++] = makeword(fieldkey(p->msgcat), c);
        }
        sortwords(w, scratch, n);
        ok = lookmake(w, n, slot, names);
    }
    fwdmem_release(scratch);
    if (!ok) {
        fwdmem_release(w);
        fwdmem_release(slot);
    }
    return ok;
}

} // namespace

bool fwdloader::header(std::uint64_t call)
{
    fwdword c = callroom_ > 0 ? calls_[place(calls_, callroom_, call)] : nocall;
    if (c != nocall) {
        call_ = wordcall(c);
        return true;
    }
    if ((ncalls_ == maxcalls && !settle()) || (2 * (ncalls_ + 1) > callroom_ && !rehash()))
        return fail();
    calls_[place(calls_, callroom_, call)] = makeword(call, call_ = ncalls_++);
    return true;
}

// Twice the room for call signs, so that the table stays at most half full.
bool fwdloader::rehash()
{
    std::size_t room = std::max<std::size_t>(64, 2 * callroom_);
    auto *calls = fwdnew<fwdword>(room);
    if (calls == nullptr)
        return false;
    std::fill(calls, calls + room, nocall);
    for (std::size_t h = 0; h < callroom_; ++h)
        if (calls_[h] != nocall)
            calls[place(calls, room, wordcat(calls_[h]))] = calls_[h];
    fwdmem_release(std::exchange(calls_, calls));
    callroom_ = room;
    return true;
}

// A full buffer of the first room or more is rid of its repeats first, and
// grows only where that leaves it more than half full.
bool fwdloader::makeroom()
{
    if (room_ >= fwdfirstroom) {
        if (!compact())
            return false;
        if (nwords_ <= room_ / 2)
            return true;
    }
    std::size_t room = room_ == 0 ? std::max<std::size_t>(firstroom_, 256) : 2 * room_;
    auto *w = fwdnew<fwdword>(room);
    if (w == nullptr)
        return false;
    std::copy(words_, words_ + nwords_, w);
    fwdmem_release(std::exchange(words_, w));
    fwdmem_release(std::exchange(scratch_, nullptr));
    room_ = room;
    return true;
}

// Sorts the rules taken since the last time and merges them with those
// sorted before, rid of repeats. False for want of memory.
bool fwdloader::compact()
{
    if (scratch_ == nullptr && (scratch_ = fwdnew<fwdword>(room_)) == nullptr)
        return false;
    fwdword *taken = words_ + nsorted_;
    sortwords(taken, scratch_, nwords_ - nsorted_);
    fwdword *end = std::unique(taken, words_ + nwords_);
    if (nsorted_ > 0) {
        end = std::set_union(words_, taken, taken, end, scratch_);
        std::swap(words_, scratch_);
    }
    nwords_ = nsorted_ = static_cast<std::size_t>(end - words_);
    return true;
}

// The rules taken, sorted and rid of repeats, laid out as nodes in list
// order: by call sign, and those of each by category. Null for want of
// memory, or where there are none.
mfwd *fwdloader::layout()
{
    if (nwords_ == 0)
        return nullptr;
    // The table's call signs ascending, and where the nodes of each go, by
    // its number.
    auto *order = fwdnew<fwdword>(ncalls_);
    auto *at = fwdnew<std::size_t>(ncalls_);
    mfwd *nodes = nullptr;
    if (order != nullptr && at != nullptr && compact())
        nodes = fwdnew<mfwd>(nwords_);
    fwdmem_release(std::exchange(scratch_, nullptr));
    if (nodes != nullptr) {
        std::sort(order, std::remove_copy(calls_, calls_ + callroom_, order, nocall));
        std::fill(at, at + ncalls_, 0);
        for (std::size_t i = 0; i < nwords_; ++i)
            ++at[wordcall(words_[i])];
        for (std::size_t r = 0, q = 0; r < ncalls_; ++r)
            q += std::exchange(at[wordcall(order[r])], q);
        for (std::size_t i = 0; i < nwords_; ++i) {
            std::size_t q = at[wordcall(words_[i])]++;
            mfwd *node = ::new (static_cast<void *>(&nodes[q])) mfwd;
            node->link = q + 1 < nwords_ ? &nodes[q + 1] : nullptr;
            keyfield(wordcat(words_[i]), node->msgcat);
        }
        // at[c] is now where the nodes of the call sign numbered c end.
        for (std::size_t r = 0, q = 0; r < ncalls_; ++r) {
            field call;
            keyfield(wordcat(order[r]), call);
            for (; q < at[wordcall(order[r])]; ++q)
                std::memcpy(nodes[q].bbscall, call, sizeof call);
        }
    }
    fwdmem_release(order);
    fwdmem_release(at);
    return nodes;
}

// Where more call signs come than a word can number: the rules taken join
// those settled, nodes each alone in list order, and the loader goes on
// with no call sign numbered.
bool fwdloader::settle()
{
    mfwd *laid = layout();
    bool ok = laid != nullptr || nwords_ == 0;
    mfwd **at = &settled_;
    for (const mfwd *p = laid; ok && p != nullptr; p = p->link) {
        while (*at != nullptr && listorder(p->bbscall, p->msgcat, **at) > 0)
            at = &(*at)->link;
        if (*at != nullptr && listorder(p->bbscall, p->msgcat, **at) == 0)
            continue;
        void *q = fwdnew<mfwd>(1);
        if ((ok = q != nullptr)) {
            mfwd *node = ::new (q) mfwd(*p);
            node->link = *at;
            *at = node;
            at = &node->link;
        }
    }
    fwdmem_release(laid);
    nwords_ = nsorted_ = ncalls_ = 0;
    std::fill(calls_, calls_ + callroom_, nocall);
    return ok;
}

bool fwdloader::finish()
{
    // The rules of the list join the file's; those of one call sign stand
    // together there.
    for (const mfwd *p = mfwd_head, *prev = nullptr; p != nullptr; prev = p, p = p->link)
        if (((prev == nullptr || std::strcmp(p->bbscall, prev->bbscall) != 0) && !header(fieldkey(p->bbscall))) ||
            !rule(fieldkey(p->msgcat)))
            return false;
    if (settled_ != nullptr) {
        if (!settle() || !lookfromlist(settled_))
            return fail();
        fwdreplace(std::exchange(settled_, nullptr), nullptr);
        return !fail();
    }
    mfwd *nodes = layout();
    auto *slot = fwdnew<unsigned char>(ncalls_);
    bool ok = (nodes != nullptr || nwords_ == 0) && slot != nullptr;
    const fwdnames names = looknames();
    if (ok) {
        // The slot that each call sign's number names.
        for (std::size_t h = 0; h < callroom_; ++h)
            if (calls_[h] != nocall)
                slot[wordcall(calls_[h])] = static_cast<unsigned char>(lookslot(names, wordcat(calls_[h])));
        ok = lookmake(words_, nwords_, slot, names);
    }
    if (!ok) {
        fwdmem_release(slot);
        fwdmem_release(nodes);
        return fail();
    }
    words_ = nullptr;   // the lookup's now
    fwdreplace(nodes, nodes);
    return !fail();
}

bool fwdloader::fail()
{
    for (fwdword **p : {&calls_, &words_, &scratch_})
        fwdmem_release(std::exchange(*p, nullptr));
    ncalls_ = callroom_ = call_ = nwords_ = nsorted_ = room_ = 0;
    for (mfwd *p = std::exchange(settled_, nullptr), *next; p != nullptr; p = next) {
        next = p->link;
        fwdmem_release(p);
    }
    return false;
}
