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
using PULONG = ULONG*;
using PID = ULONG;
using TID = ULONG;
using HMODULE = ULONG;

using PPVOID = void**;
using PCSZ = const char*;
using LHANDLE = ULONG;

inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_BAD_LENGTH = 24;
inline constexpr APIRET ERROR_NOT_SUPPORTED = 50;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_BAD_EXE_FORMAT = 193;
inline constexpr APIRET ERROR_INVALID_PROCID = 303;
inline constexpr APIRET ERROR_INVALID_ADDRESS = 487;
inline constexpr APIRET ERROR_TIMEOUT = 640;
