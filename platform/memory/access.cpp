// platform/memory/access.cpp — the access checks of the caller's memory: the kernel copies the
// bytes, and reports a bad address (EFAULT) where a touch of ours would fault; whether a page
// can be written is tried with a write that changes nothing, its fault caught.
#include "platform/memory/access.h"

#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/limits.h"
#include "platform/process/faults.h"

namespace {

constexpr size_t Piece = 4096;

// Where the system refuses process_vm_readv (a sandbox), a pipe does the same: the kernel reads
// the bytes into it.
bool ThroughPipe(uintptr_t address, char* buffer, size_t n) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    auto* remote = reinterpret_cast<char*>(address);
    bool ok = ::write(ends[1], remote, n) == static_cast<ssize_t>(n) && read(ends[0], buffer, n) == static_cast<ssize_t>(n);
    close(ends[0]);
    close(ends[1]);
    return ok;
}

// The n (at most Piece) bytes at address copied into buffer by the kernel.
bool KernelCopies(uintptr_t address, char* buffer, size_t n) {
    iovec local = {buffer, n};
    iovec remote = {reinterpret_cast<void*>(address), n};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == static_cast<ssize_t>(n)) return true;
    if (got >= 0 || errno == EFAULT) return false;
    return ThroughPipe(address, buffer, n);
}

// A locked OR of zero into the byte: a write as far as the page's protection is concerned, and
// one that leaves the byte as it is even while another process or thread writes it (a copy of
// the bytes written back could undo such a write in shared memory). In assembly, because a
// compiler may turn an atomic OR of zero into a fenced load, which a read-only page allows.
void TouchForWrite(void* byte) {
    asm volatile("lock orb $0, %0" : "+m"(*static_cast<unsigned char*>(byte)) : : "memory");
}

// Whether the byte at address (known to be readable) can be written: write protection is per
// page, so one byte tells for its page.
bool WritablePage(uintptr_t address) {
    return CallCatchingFaults(TouchForWrite, reinterpret_cast<void*>(address)) == 0;
}

// Checks the string at *at (up to its zero) and moves *at past it; *empty tells whether it was
// the empty string. Read a piece at a time, each within one page, so that a string that ends
// just before an inaccessible page passes.
bool CheckOneString(uintptr_t* at, bool* empty) {
    char buffer[Piece];
    uintptr_t start = *at;
    for (;;) {
        size_t n = Piece - (*at % Piece);
        if (*at + n < *at) n = static_cast<size_t>(0 - *at);  // the last page of the address space
        if (n == 0 || !KernelCopies(*at, buffer, n)) return false;
        if (const void* zero = memchr(buffer, 0, n)) {
            *at += static_cast<size_t>(static_cast<const char*>(zero) - buffer) + 1;
            *empty = *at - start == 1;
            return true;
        }
        *at += n;
    }
}

}  // namespace

APIRET CheckMemoryAccess(const void* address, ULONG size, bool write) {
    auto at = reinterpret_cast<uintptr_t>(address);
    if (size == 0) return NO_ERROR;
    if (at + size < at) return ERROR_INVALID_ADDRESS;  // wraps past the top of the address space
    char buffer[Piece];
    while (size > 0) {
        size_t n = Piece - (at % Piece);  // to the end of this page
        if (n > size) n = size;
        if (!KernelCopies(at, buffer, n)) return ERROR_INVALID_ADDRESS;
        if (write && !WritablePage(at)) return ERROR_INVALID_ADDRESS;
        at += n;
        size -= static_cast<ULONG>(n);
    }
    return NO_ERROR;
}

APIRET CheckArgumentString(PCSZ text) {
    if (text == nullptr) return NO_ERROR;
    auto at = reinterpret_cast<uintptr_t>(text);
    bool empty;
    return CheckOneString(&at, &empty) ? NO_ERROR : ERROR_INVALID_ADDRESS;
}

APIRET CheckArgumentStrings(PCSZ block, ULONG count) {
    if (block == nullptr) return NO_ERROR;
    auto at = reinterpret_cast<uintptr_t>(block);
    for (ULONG i = 0; count == 0 || i < count; ++i) {
        bool empty;
        if (!CheckOneString(&at, &empty)) return ERROR_INVALID_ADDRESS;
        if (empty && count == 0) break;
    }
    return NO_ERROR;
}
