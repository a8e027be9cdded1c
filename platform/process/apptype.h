// platform/process/apptype.h — DosQueryAppType: what kind of program a file is, from its ELF
// header (or its "#!" line), found as DosExecPgm would find it.
#pragma once
#include "platform/os2.h"

inline constexpr ULONG FAPPTYP_NOTSPEC = 0x0000;
inline constexpr ULONG FAPPTYP_NOTWINDOWCOMPAT = 0x0001;
inline constexpr ULONG FAPPTYP_WINDOWCOMPAT = 0x0002;  // a text-mode program that runs in a window
inline constexpr ULONG FAPPTYP_WINDOWAPI = 0x0003;
inline constexpr ULONG FAPPTYP_DLL = 0x0010;           // a shared library
inline constexpr ULONG FAPPTYP_32BIT = 0x4000;         // i386 code

inline constexpr APIRET ERROR_INVALID_EXE_SIGNATURE = 191;

// Sets *flags for the program `name`: a name with a directory part as it stands, a bare name
// in the current directory and then along PATH; found ignoring case, and with ".exe" added
// when it has no extension and is not found without. An ELF program is FAPPTYP_WINDOWCOMPAT
// (its window type cannot be told apart; the text-mode kind is what runs here), a shared
// library FAPPTYP_DLL; either has FAPPTYP_32BIT when it is i386 code. A script that starts
// with "#!" is FAPPTYP_WINDOWCOMPAT. NO_ERROR; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND;
// ERROR_ACCESS_DENIED (a directory, or unreadable); ERROR_INVALID_EXE_SIGNATURE (not a program);
// ERROR_BAD_EXE_FORMAT (an ELF file cut short); ERROR_INVALID_PARAMETER for null pointers.
APIRET DosQueryAppType(PCSZ name, PULONG flags);
