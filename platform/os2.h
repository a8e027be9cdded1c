// platform/os2.h — the basic data types and return codes of the OS/2 interfaces Tamro calls.
// Plain fixed-size types only; each service declares its calls in its own platform/ header.
#pragma once
#include <cstdint>

using ULONG = uint32_t;
using LONG = int32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using UCHAR = uint8_t;
using CHAR = char;
using BYTE = uint8_t;
using BOOL = uint32_t;
using APIRET = ULONG;  // return code of a control-program call: 0 is success
using PVOID = void*;
using PCHAR = char*;
using PSZ = char*;
using PCSZ = const char*;
using PULONG = ULONG*;
using PID = ULONG;
using TID = ULONG;
using HMODULE = ULONG;
using PCSZ = const char*;
using PBYTE = BYTE*;
using PPVOID = void**;
using PHMODULE = HMODULE*;
using PFN = APIRET (*)();  // an entry point; called through the call gate, never directly
using LHANDLE = ULONG;     // a handle of the presentation manager

inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_BAD_FORMAT = 11;
inline constexpr APIRET ERROR_INVALID_DRIVE = 15;
inline constexpr APIRET ERROR_CURRENT_DIRECTORY = 16;
inline constexpr APIRET ERROR_NOT_SAME_DEVICE = 17;
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;
inline constexpr APIRET ERROR_WRITE_PROTECT = 19;
inline constexpr APIRET ERROR_BAD_LENGTH = 24;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_NOT_SUPPORTED = 50;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INTERRUPT = 95;  // an ending signal came while the call waited
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_NO_MORE_SEARCH_HANDLES = 113;
inline constexpr APIRET ERROR_INVALID_NAME = 123;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_MOD_NOT_FOUND = 126;
inline constexpr APIRET ERROR_PROC_NOT_FOUND = 127;
inline constexpr APIRET ERROR_INVALID_ORDINAL = 182;
inline constexpr APIRET ERROR_INVALID_MODULETYPE = 190;  // code of the other bit size than the call's
inline constexpr APIRET ERROR_BAD_EXE_FORMAT = 193;
inline constexpr APIRET ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_INVALID_PROCID = 303;
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;
inline constexpr APIRET ERROR_INVALID_ADDRESS = 487;
inline constexpr APIRET ERROR_TIMEOUT = 640;
inline constexpr APIRET ERROR_ENTRY_IS_CALLGATE = 65079;
