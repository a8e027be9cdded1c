// platform/process/apptype.cpp — DosQueryAppType over the ELF header and program headers.
// Relies on elf.h and the case-insensitive names of platform/files.
#include "platform/process/apptype.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/filecalls.h"
#include "platform/files/files.h"
#include "platform/limits.h"
#include "platform/posixhandles.h"

namespace {

// A short read counts as failure, so a file that ends inside the wanted bytes is reported like a
// read error. pread64 leaves the descriptor's own position alone.
bool ReadAt(int fd, uint64_t offset, void* out, size_t n) {
    return pread64(fd, out, n, static_cast<off64_t>(offset)) == static_cast<ssize_t>(n);
}

// Whether the program headers hold a PT_INTERP: an executable that asks for the dynamic
// linker, which a position-independent program (ET_DYN too) does and a library does not.
template <typename Header, typename ProgramHeader>
APIRET HasInterpreter(int fd, bool* interpreter) {
    Header h;
    if (!ReadAt(fd, 0, &h, sizeof h)) return ERROR_BAD_EXE_FORMAT;
    *interpreter = false;
    for (uint32_t k = 0; k < h.e_phnum; ++k) {
        ProgramHeader p;
        // Entries are stepped by the file's own e_phentsize, in 64-bit arithmetic: with e_phoff 64
        // and e_phentsize 56, entry 2 is read at 64 + 2 * 56 = 176.
        if (!ReadAt(fd, h.e_phoff + uint64_t{k} * h.e_phentsize, &p, sizeof p)) return ERROR_BAD_EXE_FORMAT;
        // The loop goes on after a match, so a table cut short further on still gives
        // ERROR_BAD_EXE_FORMAT.
        if (p.p_type == PT_INTERP) *interpreter = true;
    }
    return NO_ERROR;
}

// Writes *flags only on the paths that return NO_ERROR; after an error the caller's value is
// unchanged.
APIRET TypeOfFile(const char* path, PULONG flags) {
    FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return errno == EISDIR ? ERROR_ACCESS_DENIED : NameErrorCode(errno, path);
    struct stat info;
    // Opening a directory read-only succeeds on Linux, so directories have to be caught here.
    if (fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    unsigned char ident[EI_NIDENT] = {};
    ssize_t got = read(file.Get(), ident, sizeof ident);
    if (got >= 2 && ident[0] == '#' && ident[1] == '!') {
        *flags = FAPPTYP_WINDOWCOMPAT;
        return NO_ERROR;
    }
    // Also covers an empty file (got is 0) and a failed read (got is -1). A file with the magic
    // but fewer than EI_NIDENT bytes goes on to the next check and counts as cut short.
    if (got < 4 || memcmp(ident, ELFMAG, SELFMAG) != 0) return ERROR_INVALID_EXE_SIGNATURE;
    if (got < EI_NIDENT) return ERROR_BAD_EXE_FORMAT;
    bool is32 = ident[EI_CLASS] == ELFCLASS32;
    if (!is32 && ident[EI_CLASS] != ELFCLASS64) return ERROR_BAD_EXE_FORMAT;
    uint16_t type, machine;
    // Both ELF classes start with the same 16 identification bytes, followed by e_type and
    // e_machine at offsets 16 and 18, so the 32-bit offsets serve 64-bit files too.
    if (!ReadAt(file.Get(), offsetof(Elf32_Ehdr, e_type), &type, 2) ||
        !ReadAt(file.Get(), offsetof(Elf32_Ehdr, e_machine), &machine, 2))
        return ERROR_BAD_EXE_FORMAT;
    bool interpreter = false;
    APIRET rc = is32 ? HasInterpreter<Elf32_Ehdr, Elf32_Phdr>(file.Get(), &interpreter)
                     : HasInterpreter<Elf64_Ehdr, Elf64_Phdr>(file.Get(), &interpreter);
    if (rc != NO_ERROR) return rc;
    if (type != ET_EXEC && type != ET_DYN) return ERROR_INVALID_EXE_SIGNATURE;  // an object file, a core
    ULONG kind = type == ET_DYN && !interpreter ? FAPPTYP_DLL : FAPPTYP_WINDOWCOMPAT;
    // An i386 shared library thus gives 0x0010 | 0x4000 = 0x4010.
    if (is32 && machine == EM_386) kind |= FAPPTYP_32BIT;
    *flags = kind;
    return NO_ERROR;
}

// The file `name` names in `directory` ("" as given), ignoring case, with ".exe" tried after.
bool Locate(const std::string& directory, const char* name, bool mayAddExe, char* out) {
    std::string base = directory.empty() ? std::string(name) : directory + "/" + name;
    if (ResolvePathIgnoringCase(base.c_str(), out, PlatformLimits::PathBuffer)) return true;
    return mayAddExe && ResolvePathIgnoringCase((base + ".exe").c_str(), out, PlatformLimits::PathBuffer);
}

}  // namespace

APIRET DosQueryAppType(PCSZ name, PULONG flags) {
    if (name == nullptr || flags == nullptr) return ERROR_INVALID_PARAMETER;
    char slashed[PlatformLimits::PathBuffer];
    if (!SlashedName(name, slashed)) return ERROR_FILENAME_EXCED_RANGE;
    const char* last = strrchr(slashed, '/');
    // Only the last path component is searched for a dot: "tools.d/run" may still get ".exe",
    // "run.txt" may not.
    bool mayAddExe = strchr(last != nullptr ? last + 1 : slashed, '.') == nullptr;
    char found[PlatformLimits::PathBuffer];
    if (last != nullptr) {
        if (!Locate("", slashed, mayAddExe, found)) return MissingNameCode(slashed);
        return TypeOfFile(found, flags);
    }
    if (Locate("", slashed, mayAddExe, found)) return TypeOfFile(found, flags);
    const char* path = getenv("PATH");
    for (const char* p = path != nullptr ? path : ""; *p != '\0';) {
        size_t n = strcspn(p, ":;");
        // Empty PATH entries are skipped. The first match decides, even when TypeOfFile then
        // returns an error.
        if (n > 0 && Locate(std::string(p, n), slashed, mayAddExe, found)) return TypeOfFile(found, flags);
        p += n;
        // Steps over a separator but never past the terminating zero, which the loop condition
        // still has to see.
        if (*p != '\0') ++p;
    }
    return ERROR_FILE_NOT_FOUND;
}
