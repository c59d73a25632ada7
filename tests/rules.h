// The forwarding list as the tests see it: the (call sign, category) pairs
// that mfwd_head leads to, in list order.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fwdmem.h"
#include "records.h"

namespace zt {

using rule = std::pair<std::string, std::string>;
using rules = std::vector<rule>;

// The list from its head. Each field must end within its 7 bytes; a node
// with a field that does not comes back as a pair with "<no NUL>".
inline rules fwdlist()
{
    rules r;
    for (const mfwd *p = mfwd_head; p != nullptr; p = p->link) {
        auto text = [](const char (&f)[7]) {
            std::size_t n = strnlen(f, sizeof f);
            return n == sizeof f ? std::string("<no NUL>") : std::string(f, n);
        };
        r.emplace_back(text(p->bbscall), text(p->msgcat));
    }
    return r;
}

// Counts the allocations and releases of list memory while it lives, and
// makes allocation number fail_at (counted from 1) fail as a full heap
// would; 0 fails none. Puts the program's own allocation back when it goes.
struct memcount {
    explicit memcount(int fail_at = 0)
    {
        current() = this;
        this->fail_at = fail_at;
        saved_alloc = fwdmem_alloc;
        saved_release = fwdmem_release;
        fwdmem_alloc = alloc;
        fwdmem_release = release;
    }
    ~memcount()
    {
        fwdmem_alloc = saved_alloc;
        fwdmem_release = saved_release;
        current() = nullptr;
    }
    memcount(const memcount &) = delete;
    memcount &operator=(const memcount &) = delete;

    int fail_at = 0;
    int allocs = 0;     // calls, the failed one included
    int granted = 0;
    int releases = 0;
    std::size_t asked = 0;      // the bytes of the last allocation asked for

private:
    void *(*saved_alloc)(std::size_t);
    void (*saved_release)(void *);

    static memcount *&current()
    {
        static memcount *c;
        return c;
    }
    static void *alloc(std::size_t n)
    {
        memcount &c = *current();
        c.asked = n;
        if (++c.allocs == c.fail_at)
            return nullptr;
        ++c.granted;
        return std::malloc(n);
    }
    static void release(void *p)
    {
        if (p != nullptr)
            ++current()->releases;
        std::free(p);
    }
};

} // namespace zt
