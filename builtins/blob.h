// builtins/blob.h — typed binary transfer between script values and bytes in memory or files.
// Shared by the BLOb built-ins, peek/poke, fread/fwrite and the PM memory calls.
#pragma once
#include <cstdint>
#include <cstdio>

#include "values/value.h"

// BLOb type codes; a value n >= 0 is a raw byte count.
namespace BlobType {
inline constexpr int32_t UWord8 = -1, SWord8 = -2, UWord16 = -3, SWord16 = -4, UWord32 = -5,
                         SWord32 = -6, Float32 = -7, Float64 = -8, Float80 = -9;
}

// Bytes a value of the type takes (n for a count n >= 0); message 113 for other codes.
int32_t BlobTypeSize(int32_t typeOrSize);

// Writes the value of script argument argumentIndex (0-based) in the binary type to exactly
// one destination: the byte array targetBlob at offset (grown as needed) if given, else the
// stream file, else the memory at targetAddress. Sets the integer result: offset + size,
// fwrite's count, or address + size. Messages 113, 114, 116, and 111 for a bad value.
void PutTypedData(Variable* targetBlob, int32_t offset, void* targetAddress, FILE* file, int32_t typeOrSize,
                  int32_t argumentIndex);

// Reads one value of the binary type (or typeOrSize raw bytes) from exactly one source: the
// byte array sourceBlob at offset, else the stream file (then the integer result is fread's
// count), else the memory at sourceAddress. Returns a new temporary Variable: a byte, integer
// or float scalar for a type code, a one-dimensional byte array for a byte count.
// Messages 113, 115, 116.
Variable* GetTypedData(Variable* sourceBlob, int32_t offset, const void* sourceAddress, FILE* file,
                       int32_t typeOrSize);

// Argument n (0-based) made a one-dimensional byte array (PrepareType), with markString also
// marked as a string. Returns the argument Variable.
Variable* PrepareByteArrayArgument(int32_t n, bool markString);
