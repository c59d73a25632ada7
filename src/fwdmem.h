// The memory of the forwarding list: its nodes, the rules taken while a file
// loads and the tally's lookup are all allocated and released through these,
// so that a test can make the n-th allocation fail as a full heap would. Set
// both or neither.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "records.h"

inline void *(*fwdmem_alloc)(std::size_t) = std::malloc;
inline void (*fwdmem_release)(void *) = std::free;

// Room for n objects of T, uninitialised; null when there is none.
template <class T> T *fwdnew(std::size_t n)
{
    if (n > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T *>(fwdmem_alloc(n > 0 ? n * sizeof(T) : 1));
}

// The nodes that a load lays out together are one allocation, in list
// order, which FWDFREE must know to release them: fwdreplace releases the
// list's nodes and makes the list at head, its nodes laid out at block, or
// each alone where block is null.
void fwdreplace(mfwd *head, mfwd *block);
