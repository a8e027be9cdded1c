// platform/memory/access.h — whether memory a caller names may be read or written, found out
// without touching it in a way that could fault. What peek and poke check, and what every entry
// of the layer's own modules checks of each address it is handed, as OS/2 does: an argument that
// is no memory of the process gives ERROR_INVALID_ADDRESS (487), not a fault.
//
// An entry checks every pointer argument that its call reads or writes before it does anything
// else, in the order of the arguments, and returns the code of the first one that fails:
//     if (APIRET rc = CheckArgumentString(name)) return rc;
//     if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
// The CheckArgument forms let a null pointer pass: the call itself says what null means (an
// argument left out, or ERROR_INVALID_PARAMETER). A structure is checked whole, then each
// pointer in it that the call follows.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/os2.h"

// Whether the `size` bytes at `address` can be read (and, with `write`, written) by this
// process: the kernel copies them and reports a bad address instead of a signal; a write is
// tried on each page with a locked OR of zero, its fault caught, which changes no byte even
// while another process writes the same memory. NO_ERROR (always for size 0), or ERROR_INVALID_ADDRESS when
// some byte is not accessible so.
APIRET CheckMemoryAccess(const void* address, ULONG size, bool write);

// `size` bytes that the entry reads.
inline APIRET CheckArgumentRead(const void* address, ULONG size) {
    return address == nullptr ? NO_ERROR : CheckMemoryAccess(address, size, false);
}

// `size` bytes that the entry writes (or reads and writes).
inline APIRET CheckArgumentWrite(const void* address, ULONG size) {
    return address == nullptr ? NO_ERROR : CheckMemoryAccess(address, size, true);
}

// A zero-terminated string that the entry reads: every byte up to and including its zero.
APIRET CheckArgumentString(PCSZ text);

// Zero-terminated strings one after another, ended by an empty one (an environment block); with
// `count`, exactly that many strings (DosExecPgm's argument text: the program name, then the
// arguments, each ended by a zero).
APIRET CheckArgumentStrings(PCSZ block, ULONG count = 0);

// A value (a number, a handle, a record) that an entry is handed by address, once the address has
// been checked. OS/2 takes such an address aligned or not; the layer's calls read and write the
// value as a T, which C++ allows only at an address aligned for T. Where the address is not, the
// call is handed an aligned copy, read in here and written back (unless T is const) when the
// entry returns; an aligned address, or null, is handed on as it is:
//     CallerValue counted(count);
//     return DosFindNext(handle, buffer, size, counted);
template <typename T>
struct CallerValue {
    explicit CallerValue(T* at)
        : address(at), copied(at != nullptr && reinterpret_cast<uintptr_t>(at) % alignof(T) != 0) {
        if (copied) memcpy(&copy, at, sizeof copy);
    }
    ~CallerValue() {
        if constexpr (!std::is_const_v<T>)
            if (copied) memcpy(address, &copy, sizeof copy);
    }
    CallerValue(const CallerValue&) = delete;
    CallerValue& operator=(const CallerValue&) = delete;
    operator T*() { return copied ? &copy : address; }

    T* address;
    bool copied;
    std::remove_const_t<T> copy{};
};
