#include "FWDLOAD.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "FWDLOOK.h"
#include "fwdmem.h"

namespace {

// Sorts w[0, n) ascending, with room for n more at scratch, and drops the
// repeats; gives the number left. A radix sort, 11 bits at a time from the
// lowest, on the bits that differ among the words: the bits of the call
// number above those that differ are the same in all, and stand out of the
// way while the words are sorted, and so does a digit that is the same in
// every word.
std::size_t sortwords(fwdword *w, fwdword *scratch, std::size_t n)
{
    if (n == 0)
        return 0;
    fwdword differ = 0;
    for (std::size_t i = 0; i < n; ++i)
        differ |= w[i] ^ w[0];
    const int cw = std::bit_width(differ & (maxcalls - 1));
    const fwdword low = (fwdword{1} << cw) - 1, same = w[0] & (maxcalls - 1) & ~low;
    auto squeeze = [&](fwdword v) { return v >> callbits << cw | (v & low); };
    constexpr int digit = 11, digits = (64 + digit - 1) / digit;
    constexpr std::size_t radix = std::size_t{1} << digit;
    const int passes = (std::bit_width(squeeze(differ)) + digit - 1) / digit;
    std::size_t count[digits][radix] = {};
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = squeeze(w[i]);
        for (int d = 0; d < digits; ++d)
            ++count[d][w[i] >> digit * d & (radix - 1)];
    }
    fwdword *from = w, *to = scratch;
    for (int d = 0; d < passes; ++d) {
        std::size_t *at = count[d];
        if (at[from[0] >> digit * d & (radix - 1)] == n)
            continue;
        for (std::size_t v = 0, sum = 0; v < radix; ++v)
            sum += std::exchange(at[v], sum);
        for (std::size_t i = 0; i < n; ++i)
            to[at[from[i] >> digit * d & (radix - 1)]++] = from[i];
        std::swap(from, to);
    }
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        fwdword v = from[i] >> cw << callbits | same | (from[i] & low);
        if (m == 0 || v != w[m - 1])
            w[m++] = v;
    }
    return m;
}

std::size_t hashof(std::uint64_t key, std::size_t room)
{
    return static_cast<std::size_t>(key * UINT64_C(0x9E3779B97F4A7C15) >> 32) & (room - 1);
}

} // namespace

bool fwdloader::header(std::uint64_t call)
{
    auto find = [&] {
        std::size_t h = hashof(call, hashroom_);
        while (hash_[h] != 0 && keys_[hash_[h] - 1] != call)
            h = (h + 1) & (hashroom_ - 1);
        return h;
    };
    std::size_t h = 0;
    if (hashroom_ > 0 && hash_[h = find()] != 0) {
        call_ = hash_[h] - 1;
        return true;
    }
    if (ncalls_ == maxcalls && !settle())
        return fail();
    if (2 * (ncalls_ + 1) > hashroom_) {
        // Twice the room, the hash at most half full.
        std::size_t room = std::max<std::size_t>(64, 2 * hashroom_);
        auto *keys = fwdnew<std::uint64_t>(room / 2);
        auto *hash = fwdnew<std::uint32_t>(room);
        if (keys == nullptr || hash == nullptr) {
            fwdmem_release(keys);
            fwdmem_release(hash);
            return fail();
        }
        std::copy(keys_, keys_ + ncalls_, keys);
        std::fill(hash, hash + room, 0);
        fwdmem_release(keys_);
        fwdmem_release(hash_);
        keys_ = keys;
        hash_ = hash;
        hashroom_ = room;
        for (std::size_t c = 0; c < ncalls_; ++c) {
            h = hashof(keys_[c], room);
            while (hash_[h] != 0)
                h = (h + 1) & (room - 1);
            hash_[h] = static_cast<std::uint32_t>(c + 1);
        }
    }
    h = find();
    keys_[ncalls_] = call;
    hash_[h] = static_cast<std::uint32_t>(ncalls_ + 1);
    call_ = ncalls_++;
    return true;
}

// A full buffer of the first room or more is rid of its duplicates first,
// and grows only where that leaves it more than half full.
bool fwdloader::makeroom()
{
    if (room_ >= fwdfirstroom) {
        if (!compact())
            return false;
        if (nwords_ <= room_ / 2)
            return true;
    }
    return grow(room_ == 0 ? 256 : 2 * room_);
}

bool fwdloader::grow(std::size_t room)
{
    auto *w = fwdnew<fwdword>(room);
    if (w == nullptr)
        return false;
    std::copy(words_, words_ + nwords_, w);
    fwdmem_release(words_);
    fwdmem_release(scratch_);
    words_ = w;
    scratch_ = nullptr;
    room_ = room;
    return true;
}

// Sorts the rules taken since the last time, and merges them with those
// sorted before, rid of repeats. False for want of memory.
bool fwdloader::compact()
{
    if (scratch_ == nullptr && (scratch_ = fwdnew<fwdword>(room_)) == nullptr)
        return false;
    std::size_t n = sortwords(words_ + nsorted_, scratch_, nwords_ - nsorted_);
    if (nsorted_ > 0) {
        fwdword *end = std::set_union(words_, words_ + nsorted_, words_ + nsorted_, words_ + nsorted_ + n, scratch_);
        std::swap(words_, scratch_);
        n = static_cast<std::size_t>(end - words_) - nsorted_;
    }
    nwords_ = nsorted_ = nsorted_ + n;
    return true;
}

// The rules taken, sorted and rid of repeats, laid out as nodes in list
// order: those of each call sign, in the order of the call signs, in the
// order of their categories. Null for want of memory, or where there are
// none.
mfwd *fwdloader::layout()
{
    // The numbers of the call signs in the order of their keys, and where
    // the nodes of each go.
    auto *order = fwdnew<std::uint64_t>(ncalls_);
    auto *at = fwdnew<std::size_t>(ncalls_);
    mfwd *nodes = nullptr;
    if (order != nullptr && at != nullptr && compact() && nwords_ > 0)
        nodes = fwdnew<mfwd>(nwords_);
    fwdmem_release(scratch_);
    scratch_ = nullptr;
    if (nodes != nullptr) {
        // Each key above its number, as a word holds a category.
        for (std::size_t c = 0; c < ncalls_; ++c)
            order[c] = makeword(keys_[c], c);
        std::sort(order, order + ncalls_);
        // The nodes of the call sign numbered c from at[c] on.
        std::fill(at, at + ncalls_, 0);
        for (std::size_t i = 0; i < nwords_; ++i)
            ++at[wordcall(words_[i])];
        for (std::size_t r = 0, q = 0; r < ncalls_; ++r) {
            std::size_t c = wordcall(order[r]);
            q += std::exchange(at[c], q);
        }
        for (std::size_t i = 0; i < nwords_; ++i) {
            std::size_t c = wordcall(words_[i]), q = at[c]++;
            mfwd *node = ::new (static_cast<void *>(&nodes[q])) mfwd;
            node->link = q + 1 < nwords_ ? &nodes[q + 1] : nullptr;
            keyfield(keys_[c], node->bbscall);
            keyfield(wordcat(words_[i]), node->msgcat);
        }
    }
    fwdmem_release(order);
    fwdmem_release(at);
    return nodes;
}

// Where more call signs come than a word can number: the rules taken join
// those settled, and the loader goes on with no call sign numbered.
bool fwdloader::settle()
{
    mfwd *laid = layout();
    if (laid == nullptr && nwords_ > 0)
        return false;
    bool ok = true;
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
    std::fill(hash_, hash_ + hashroom_, 0);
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
        fwdlay(std::exchange(settled_, nullptr), nullptr, 0);
        drop();
        return true;
    }
    mfwd *nodes = layout();
    if (nodes == nullptr && nwords_ > 0)
        return fail();
    const fwdnames names = looknames();
    auto *slot = fwdnew<unsigned char>(ncalls_);
    if (slot != nullptr)
        for (std::size_t c = 0; c < ncalls_; ++c)
            slot[c] = static_cast<unsigned char>(lookslot(names, keys_[c]));
    if (slot == nullptr || !lookmake(words_, nwords_, slot, names)) {
        fwdmem_release(slot);
        fwdmem_release(nodes);
        return fail();
    }
    words_ = nullptr;   // the lookup's now
    fwdlay(nodes, nodes, nwords_);
    drop();
    return true;
}

bool fwdloader::fail()
{
    drop();
    return false;
}

void fwdloader::drop()
{
    for (void *p : {static_cast<void *>(keys_), static_cast<void *>(hash_), static_cast<void *>(words_),
                    static_cast<void *>(scratch_)})
        fwdmem_release(p);
    keys_ = nullptr;
    hash_ = nullptr;
    words_ = scratch_ = nullptr;
    ncalls_ = hashroom_ = call_ = nwords_ = nsorted_ = room_ = 0;
    for (mfwd *p = settled_, *next; p != nullptr; p = next) {
        next = p->link;
        fwdmem_release(p);
    }
    settled_ = nullptr;
}

bool lookfromlist(const mfwd *head)
{
    std::size_t n = 0;
    for (const mfwd *p = head; p != nullptr; p = p->link)
        ++n;
    const fwdnames names = looknames();
    auto *w = fwdnew<fwdword>(n);
    auto *scratch = fwdnew<fwdword>(n);
    auto *slot = fwdnew<unsigned char>(nslots);
    bool ok = w != nullptr && scratch != nullptr && slot != nullptr;
    if (ok) {
        // Each call sign numbered by its slot: the lookup asks nothing else
        // of it.
        std::size_t i = 0;
        int s = noslot;
        for (const mfwd *p = head, *prev = nullptr; p != nullptr; prev = p, p = p->link) {
            if (prev == nullptr || std::strcmp(p->bbscall, prev->bbscall) != 0)
                s = lookslot(names, fieldkey(p->bbscall));
            w[i++] = makeword(fieldkey(p->msgcat), static_cast<std::size_t>(s));
        }
        for (int c = 0; c < nslots; ++c)
            slot[c] = static_cast<unsigned char>(c);
        ok = lookmake(w, sortwords(w, scratch, n), slot, names);
    }
    fwdmem_release(scratch);
    if (!ok) {
        fwdmem_release(w);
        fwdmem_release(slot);
    }
    return ok;
}
